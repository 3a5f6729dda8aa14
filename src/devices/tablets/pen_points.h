#pragma once

// Pen samples as a pad delivers them, the pen points that biometric data keeps, and the two plain forms in
// which pen data is enciphered. Pen data is personal data: nothing here writes it to a log or an error text,
// and plain copies are wiped.

#include "common/property_table.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qo {

// One sample as a pad delivers it.
struct TPenSample {
    int X = 0;
    int Y = 0;
    int Pressure = 0;
    int Switch = 0; // the pen's switch state
    int Time = 0;   // milliseconds
};

// One pen point: the raw values of a sample, and in normalised points the stroke it belongs to.
class TPenPoint : public TCollectionItem {
public:
    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    // Copies the four raw values (not the stroke).
    void Assign(const TPenPoint& source);
    // Overwrites every value with zeros.
    void Wipe();

    int raw_x = 0;
    int raw_y = 0;
    int raw_p = 0;  // pressure
    int raw_t = 0;  // milliseconds
    int Stroke = 0; // normalised points only: 0 for a point without pressure, else from 1
};

// The points in the order they were added. Clearing, and freeing, wipes every point first.
class TPenPoints : public TTypedCollection<TPenPoint> {
public:
    TPenPoints() = default;
    ~TPenPoints() override;
    TPenPoints(const TPenPoints&) = delete;
    TPenPoints& operator=(const TPenPoints&) = delete;

    // Adds the sample's position, pressure and time; the switch state is not kept.
    TPenPoint& Add(const TPenSample& sample);
    using TTypedCollection<TPenPoint>::Add;
    // The time of the last point; 0 when there is none.
    int LastTime() const;
    void Clear() override;
};

// One value of the binary form: two bytes, the first × 254 + the second (base 254).
struct TPenPointValue {
    int Value = 0;
    // The two characters' value; any other length raises QOException.
    static TPenPointValue Explicit(std::string_view point);
};

enum TPenDataForm : int {
    pdBinary = 0, // 8 bytes a sample: X, Y, pressure, time, 2 bytes each
    pdText = 1,   // "X;Y;pressure;time", decimal
};

// Reads one sample in the form. A binary sample must have 8 characters; a text sample four decimal fields
// (further fields are ignored). Raises QOException naming what is wrong, never the data.
void StringToPen(std::string_view text, TPenDataForm form, TPenSample& sample);

// Samples that are wiped when they go. When adding outgrows the room, the samples move to a larger buffer and the
// one they leave is wiped, so no copy stays behind in freed memory.
class TPenSamples {
public:
    TPenSamples() = default;
    ~TPenSamples();
    TPenSamples(TPenSamples&&) = default; // a moved-from vector holds nothing to wipe
    TPenSamples& operator=(TPenSamples&&) = delete;

    // Room for the given number of samples before the first move.
    void Reserve(std::size_t count);
    void Add(const TPenSample& sample);
    std::span<const TPenSample> Items() const { return items_; }

private:
    void MoveToRoomFor(std::size_t count);

    std::vector<TPenSample> items_;
};

// Reads plain pen data whole: the binary form (first byte 255, then groups of 8 bytes; bytes after the last
// whole group are ignored) or the text form (samples separated by "|", fields by ";", items trimmed and empty
// ones dropped). Data in neither form (a byte beyond the base-254 digits, a field that is no number, a sample
// with fewer than four fields) raises QOException.
TPenSamples ReadPlainPenData(std::span<const std::uint8_t> plain);

} // namespace qo
