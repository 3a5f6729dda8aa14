/*
 * Reads a pad's plain pen data into samples and keeps pen points, wiping the plain copies it
 * leaves behind. ReadPlainPenData picks the form by the first byte, splits text with ForEachItem
 * and turns each sample with StringToPen. Each sample is collected in TPenSamples, which moves to
 * larger buffers by itself so that every buffer it leaves can be cleansed.
 */
#include "devices/tablets/pen_points.h"

#include "common/qo_exception.h"
#include "common/text_utils.h"

#include <algorithm>
#include <charconv>
#include <openssl/crypto.h>
#include <string>

namespace qo {

namespace {

constexpr std::size_t kBinarySampleSize = 8;
constexpr unsigned char kBinaryFormMark = 255;
// Digits run from 0 to 253, so a value is at most 253 × 254 + 253 = 64515, and the bytes 254 and
// 255 are never digits.
constexpr int kValueBase = 254;

// Calls the action with every trimmed, non-empty item between separators, as views into the text.
template <class Action> void ForEachItem(std::string_view text, char separator, Action&& action) {
    std::size_t start = 0;
    while (start < text.size()) {
        // Runs of separators are stepped over here: text that is no pen data may hold millions of them.
        if (text[start] == separator) {
            ++start;
            continue;
        }
        // find answers npos for the last item, hence the min; start may then pass the end, which
        // ends the loop. For "1;2;;3" the items are 1, 2 and 3.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::string_view item = Trim(text.substr(start, end - start));
        if (!item.empty()) {
            action(item);
        }
        start = end + 1;
    }
}

// A decimal integer with an optional sign, the whole field.
bool ReadDecimal(std::string_view field, int& value) {
    // from_chars takes a leading minus but no plus, so the plus is stripped here; "+-5" is
    // refused, since from_chars would otherwise read it as −5.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && field.front() == '-') {
            return false;
        }
    }
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    // An empty field, trailing characters as in "12a", or a value beyond int (out of range) all
    // answer false.
    return !field.empty() && error == std::errc() && stop == end;
}

// Room that a first sample added without a reservation makes.
constexpr std::size_t kFirstRoom = 64;
// The shortest text sample, "0;0;0;0", with the "|" that ends it.
constexpr std::size_t kShortestTextSample = 8;

void WipeSamples(std::vector<TPenSample>& samples) {
    OPENSSL_cleanse(samples.data(), samples.capacity() * sizeof(TPenSample));
}

[[noreturn]] void ThrowNeitherForm(const std::string& reason) {
    throw QOException("The plain pen data is in neither the binary nor the text form: " + reason);
}

} // namespace

const TPropertyTable& TPenPoint::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        Property<&TPenPoint::raw_x>("raw_x").Default(0),
        Property<&TPenPoint::raw_y>("raw_y").Default(0),
        Property<&TPenPoint::raw_p>("raw_p").Default(0),
        Property<&TPenPoint::raw_t>("raw_t").Default(0),
    };
    static const TPropertyTable table("TPenPoint", kRows);
    return table;
}

void TPenPoint::Assign(const TPenPoint& source) {
    raw_x = source.raw_x;
    raw_y = source.raw_y;
    raw_p = source.raw_p;
    raw_t = source.raw_t;
}

void TPenPoint::Wipe() {
    // Through the cleanse, so that the compiler cannot drop the writes to a point about to be freed.
    OPENSSL_cleanse(&raw_x, sizeof raw_x);
    OPENSSL_cleanse(&raw_y, sizeof raw_y);
    OPENSSL_cleanse(&raw_p, sizeof raw_p);
    OPENSSL_cleanse(&raw_t, sizeof raw_t);
    OPENSSL_cleanse(&Stroke, sizeof Stroke);
}

TPenPoints::~TPenPoints() {
    Clear();
}

TPenPoint& TPenPoints::Add(const TPenSample& sample) {
    TPenPoint& point = Add();
    point.raw_x = sample.X;
    point.raw_y = sample.Y;
    point.raw_p = sample.Pressure;
    point.raw_t = sample.Time;
    return point;
}

int TPenPoints::LastTime() const {
    return items_.empty() ? 0 : items_.back()->raw_t;
}

void TPenPoints::Clear() {
    for (const auto& point : items_) {
        point->Wipe();
    }
    items_.clear();
}

TPenPointValue TPenPointValue::Explicit(std::string_view point) {
    if (point.size() != 2) {
        throw QOException("TPenPointValue.Explicit(APoint: String) : the string length must be " + std::to_string(2));
    }
    // The bytes are read as unsigned, so "\x01\x02" gives 1 × 254 + 2 = 256; whether each byte is
    // below 254 is checked by ReadPlainPenData, not here.
    return {static_cast<unsigned char>(point[0]) * kValueBase + static_cast<unsigned char>(point[1])};
}

void StringToPen(std::string_view text, TPenDataForm form, TPenSample& sample) {
    // Fields go into a local copy, so the caller's sample stays unchanged when one fails; that
    // copy's Switch stays 0 and is passed on.
    TPenSample read;
    int* const fields[] = {&read.X, &read.Y, &read.Pressure, &read.Time};
    if (form == pdBinary) {
        if (text.size() != kBinarySampleSize) {
            throw QOException("TBiometricData.StringToPen : string length must be " +
                              std::to_string(kBinarySampleSize));
        }
        // Value i takes bytes 2i and 2i+1: X from bytes 0–1, Y from 2–3, pressure from 4–5 and
        // time from 6–7.
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            *fields[i] = TPenPointValue::Explicit(text.substr(2 * i, 2)).Value;
        }
    } else {
        std::size_t count = 0;
        ForEachItem(text, ';', [&](std::string_view field) {
            // Fields after the fourth are counted but not read: "10;20;5;100;7" gives X 10, Y 20,
            // pressure 5 and time 100.
            if (count < std::size(fields) && !ReadDecimal(field, *fields[count])) {
                throw QOException("TBiometricData.StringToPen : field " + std::to_string(count + 1) +
                                  " is not a decimal integer");
            }
            ++count;
        });
        if (count < std::size(fields)) {
            throw QOException("TBiometricData.StringToPen : the sample has " + std::to_string(count) +
                              " fields instead of " + std::to_string(std::size(fields)));
        }
    }
    sample = read;
    OPENSSL_cleanse(&read, sizeof read);
}

TPenSamples::~TPenSamples() {
    WipeSamples(items_);
}

void TPenSamples::Reserve(std::size_t count) {
    if (count > items_.capacity()) {
        MoveToRoomFor(count);
    }
}

void TPenSamples::Add(const TPenSample& sample) {
    if (items_.size() == items_.capacity()) {
        // Grows here instead of letting push_back reallocate, so the buffer left behind is wiped;
        // room goes 0 → 64 → 128 → 256.
        MoveToRoomFor(std::max(kFirstRoom, 2 * items_.capacity()));
    }
    items_.push_back(sample);
}

void TPenSamples::MoveToRoomFor(std::size_t count) {
    std::vector<TPenSample> larger;
    larger.reserve(count);
    // Copies into the new buffer, cleanses the old one, then swaps; the old buffer, now held by
    // larger, is freed on return.
    larger.assign(items_.begin(), items_.end());
    WipeSamples(items_);
    items_.swap(larger);
}

TPenSamples ReadPlainPenData(std::span<const std::uint8_t> plain) {
    TPenSamples samples;
    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    TPenSample sample;
    if (!text.empty() && static_cast<unsigned char>(text.front()) == kBinaryFormMark) {
        // The mark byte is skipped and a partial last group is ignored: 1 + 17 bytes give two
        // samples, and the mark alone gives none.
        const std::size_t count = (text.size() - 1) / kBinarySampleSize;
        samples.Reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view group = text.substr(1 + i * kBinarySampleSize, kBinarySampleSize);
            for (const char digit : group) {
                if (static_cast<unsigned char>(digit) >= kValueBase) {
                    ThrowNeitherForm("sample " + std::to_string(i + 1) + " holds a byte that is no base-254 digit");
                }
            }
            StringToPen(group, pdBinary, sample);
            samples.Add(sample);
        }
    } else {
        // Room for the samples the text holds: every non-empty item must be one, and no sample is shorter than
        // kShortestTextSample characters, so text that is no pen data reserves little before it fails.
        std::size_t items = 0;
        ForEachItem(text, '|', [&](std::string_view) { ++items; });
        // A first pass counts the items so the room is made once; for "1;2;3;4|5;6;7;8", 15
        // characters and 2 items give min(2, 15 / 8 + 1) = 2.
        samples.Reserve(std::min(items, text.size() / kShortestTextSample + 1));
        std::size_t number = 0;
        ForEachItem(text, '|', [&](std::string_view item) {
            ++number;
            try {
                StringToPen(item, pdText, sample);
            } catch (const QOException& error) {
                // Rewrapped with the sample number; the inner text names only the field, never its
                // value.
                ThrowNeitherForm("sample " + std::to_string(number) + ": " + error.what());
            }
            samples.Add(sample);
        });
    }
    // The last sample read is still in this local, so it is cleansed before returning.
    OPENSSL_cleanse(&sample, sizeof sample);
    return samples;
}

} // namespace qo
