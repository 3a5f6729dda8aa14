#pragma once

// A signature tablet as stored with biometric data: its model and geometry, and how it is reached.

#include "common/hid_devices.h"
#include "common/serializable_component.h"
#include "devices/tablets/tablet_models.h"
#include "devices/tablets/tablet_sdk_access.h"

#include <memory>
#include <string>

namespace qo {

class TPenPoint;

class TTablet : public TSerializableComponent {
public:
    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    TTabletModel GetModel() const { return model_; }
    void SetModel(TTabletModel value) { model_ = value; }
    // The device's largest pressure and raw coordinates.
    int GetMaxPress() const { return maxPress_; }
    void SetMaxPress(int value) { maxPress_ = value; }
    int GetMaxX() const { return maxX_; }
    void SetMaxX(int value) { maxX_ = value; }
    int GetMaxY() const { return maxY_; }
    void SetMaxY(int value) { maxY_ = value; }
    // The capture area in pixels: the value set, or without one (0) the model's signature area, sized by the
    // settings of a temporary session.
    int GetWidth() const;
    void SetWidth(int value) { width_ = value; }
    int GetHeight() const;
    void SetHeight(int value) { height_ = value; }
    int GetScreenWidth() const { return screenWidth_; }
    void SetScreenWidth(int value) { screenWidth_ = value; }
    int GetScreenHeight() const { return screenHeight_; }
    void SetScreenHeight(int value) { screenHeight_ = value; }
    // Stored only when not blank.
    const std::string& GetScalingValueX() const { return scalingValueX_; }
    void SetScalingValueX(const std::string& value) { scalingValueX_ = value; }
    const std::string& GetScalingValueY() const { return scalingValueY_; }
    void SetScalingValueY(const std::string& value) { scalingValueY_ = value; }

    // A copy of the model's record.
    virtual TTabletModelInfo GetModelInfo() const;
    // The sample rate when the model's record has none: none here.
    virtual int GetDefaultSampleRate();
    // Readies what reaches the device: nothing here.
    virtual void Prepare();
    // A model without USB ids counts as connected; otherwise its USB device must be attached.
    virtual bool IsConnected();
    // False for a pen display of a tablet PC while fewer than two monitors exist; otherwise true.
    virtual bool IsAvailable();

    // The model's sample rate, or, when the record has none, the default one.
    int GetSampleRate();

    // A point's raw coordinates in the capture area: raw / MaxX × Width (and Y likewise), rounded to the nearest
    // integer, halves to even; 0 while the largest raw value is 0.
    int ScaledX(const TPenPoint& point) const;
    int ScaledY(const TPenPoint& point) const;

    // The HID devices the connection test looks in (borrowed); none: the system's.
    void SetHidDeviceList(IHidDeviceList* devices) { hidDevices_ = devices; }

protected:
    // raw / largest × size as a point's scaled coordinate.
    static int ScaleCoordinate(int raw, int largest, int size);

private:
    bool ScalingValueXStored() const;
    bool ScalingValueYStored() const;

    TTabletModel model_ = tmUNKNOWN;
    int maxPress_ = 0;
    int maxX_ = 0;
    int maxY_ = 0;
    int width_ = 0;
    int height_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::string scalingValueX_;
    std::string scalingValueY_;
    IHidDeviceList* hidDevices_ = nullptr;
};

// A tablet reached through the pad maker's software: the older pad library for the STU-300, STU-500 and
// STU-520 (unless "Expert"/"WacomManageOldSTUWithNewSDK" is on), the SDK manager for every other model.
class TSTUTablet : public TTablet {
public:
    TSTUTablet();
    ~TSTUTablet() override;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    // Loads the older library for its models (logging "LoadSTUSDK :" and its status), raising
    // "Wacom STU SDK : " and the status when it is not ready; for the other models makes the SDK manager once.
    void Prepare() override;
    // Asks the older library or the SDK manager; false before Prepare made the manager.
    bool IsConnected() override;
    bool IsAvailable() override;

    // The SDK manager that Prepare made; nullptr before.
    ITabletSdkManager* SdkManager() const { return sdkManager_.get(); }

private:
    bool UsesSTUTabletCore() const;
    void LoadSTUSDK();

    std::unique_ptr<ITabletSdkManager> sdkManager_;
};

} // namespace qo
