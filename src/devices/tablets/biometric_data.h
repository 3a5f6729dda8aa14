#pragma once

// A handwritten signature as biometric data: the pen points with the signer's name and the tablet's
// geometry, their normalised form, and the points kept enciphered in memory under a key of the object's own.

#include "common/memory_protection.h"
#include "devices/tablets/pen_points.h"
#include "devices/tablets/tablet.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qo {

class TBiometricData : public TSTUTablet {
public:
    TBiometricData();
    ~TBiometricData() override;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    // The captured points in capture order; filled point by point, and loading reads into them.
    TPenPoints& PenPoints() { return penPoints_; }
    const TPenPoints& PenPoints() const { return penPoints_; }
    const std::string& GetSignerName() const { return signerName_; }
    void SetSignerName(const std::string& value) { signerName_ = value; }

    // The measured rate: 1000 / (the time from the first to the last point / the number of points), rounded;
    // 0 without points or without time between the first and the last one; INT_MAX for a rate beyond an int.
    int GetDefaultSampleRate() override;

    // The points from the first to the last one with pressure, made once and then kept: points with both scaled
    // coordinates and the pressure 0 are left out; each point has its stroke (from 1, 0 while the pen is lifted)
    // and the time of its place at the sample rate (the first point one step, 1000 / rate ms rounded).
    virtual const TPenPoints& GetNormalizedPoints();
    // The time of the last normalised point; 0 without one.
    virtual int GetDuration();
    // No pen point.
    virtual bool IsEmpty() const;

protected:
    // Narrower than the settings objects' cap: far above any real signature, so that a small compressed form
    // cannot claim much memory.
    std::size_t MaxStoredFormSize() const override;

private:
    void Normalize(TPenPoints& normalized);

    TPenPoints penPoints_;
    std::string signerName_;
    std::unique_ptr<TPenPoints> normalizedPoints_;
};

// One enciphered piece of pen data, stored as the binary property "Data" when not empty. Its bytes are zeroed
// when it goes.
class TBiometricDataBlock : public TCollectionItem {
public:
    TBiometricDataBlock() = default;
    ~TBiometricDataBlock() override;
    TBiometricDataBlock(const TBiometricDataBlock&) = delete;
    TBiometricDataBlock& operator=(const TBiometricDataBlock&) = delete;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    const TBytes& GetData() const { return data_; }
    void SetData(const TBytes& value);

private:
    TBytes data_;
};

using TBiometricDataBlocks = TTypedCollection<TBiometricDataBlock>;

// Biometric data whose pen points are kept enciphered in data blocks, under a 256-bit key that the object makes
// at random and keeps protected in memory. The points are deciphered only for the length of an operation that
// needs them (normalising, the duration) and wiped again afterwards ("locked"). Only the object that holds the
// key can read its blocks: a loaded object has a key of its own, so the blocks it loaded do not decipher.
class TBiometricDataCrypted : public TBiometricData {
public:
    // The value is kept as given.
    explicit TBiometricDataCrypted(int value = 0);
    ~TBiometricDataCrypted() override;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    TBiometricDataBlocks& DataBlocks() { return dataBlocks_; }
    const TBiometricDataBlocks& DataBlocks() const { return dataBlocks_; }
    int CreationValue() const { return creationValue_; }

    // Enciphers plain pen data (either plain form) under the object's key and adds it as a block.
    void AddDataBlock(std::span<const std::uint8_t> plain);

    // Whether enciphering is complete; set when the object is made. Deciphering while it is not raises
    // "Crypt not completed".
    bool CryptCompleted() const { return cryptCompleted_; }
    void SetCryptCompleted(bool value) { cryptCompleted_ = value; }
    // Whether the deciphered points have been wiped again.
    bool IsLocked() const { return locked_; }

    const TPenPoints& GetNormalizedPoints() override;
    int GetDuration() override;
    // No pen point and no data block.
    bool IsEmpty() const override;

private:
    // Runs the operation with the points deciphered when they are locked away, and locks them again after it,
    // also when it fails.
    template <class Operation> decltype(auto) WithPlainPoints(Operation&& operation);
    bool NeedsDecrypting() const;
    bool KeyIsZero() const;
    void CheckCryptCompleted() const;
    void Decrypt();
    void Lock(bool reportIncomplete);

    TBiometricDataBlocks dataBlocks_;
    TProtectedBytes key_;
    bool cryptCompleted_ = true;
    bool locked_ = false;
    int creationValue_ = 0;
};

class TBiometricDataVersion : public TBiometricDataCrypted {
public:
    using TBiometricDataCrypted::TBiometricDataCrypted;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }
};

// The stored form of biometric data with extra data (a photo, say), stored as the binary property "ExtraData"
// when not empty.
class TBiometricDataPersistent1 : public TBiometricDataVersion {
public:
    using TBiometricDataVersion::TBiometricDataVersion;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    TExtraDataType GetExtraDataType() const { return extraDataType_; }
    void SetExtraDataType(TExtraDataType value) { extraDataType_ = value; }
    const TBytes& GetExtraData() const { return extraData_; }
    void SetExtraData(const TBytes& value) { extraData_ = value; }

private:
    TExtraDataType extraDataType_ = edNothing;
    TBytes extraData_;
};

// Makes biometric data of a stored form.
using TBiometricDataFactory = std::unique_ptr<TBiometricDataCrypted> (*)(int value);

// The current stored form, named by the biometric data's start-up step (TBiometricDataPersistent1); nullptr
// before it and after the shut-down step.
TBiometricDataFactory CurrentBiometricDataClass();
void BiometricDataStartUp();
void BiometricDataShutDown();

// Where the objects' keys come from: the system's random source, or, for tests that need to know a key, a
// function that fills it (an empty function restores the random source).
void SetBiometricKeySourceForTesting(std::function<void(std::span<std::uint8_t>)> source);

} // namespace qo
