#include "devices/tablets/biometric_data.h"

#include "common/form_geometry.h"
#include "common/qo_exception.h"
#include "common/symmetric_cipher.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <openssl/crypto.h>

namespace qo {

namespace {

constexpr std::size_t kKeySize = 32; // 256 bits, all of them the RC4 key
constexpr const char* kBlockCipher = "RC4";

// A real signature's stored form stays far below this. The fastest pads of the model table sample at 200 Hz:
// two minutes of writing are 24,000 samples, which take under 4 MB even when stored both as enciphered blocks (in
// hexadecimal) and as pen points; a photo as extra data adds 2.2 times its size. The cap leaves room for a photo
// of over 12 MB, and refuses a form of a few kilobytes that inflates to millions of empty items while it is
// measured, before a buffer of its size is taken.
constexpr std::size_t kMaxStoredBiometricFormSize = 32u * 1024u * 1024u;

std::function<void(std::span<std::uint8_t>)>& KeySourceForTesting() {
    static std::function<void(std::span<std::uint8_t>)> source;
    return source;
}

TProtectedBytes MakeKey() {
    if (const auto& source = KeySourceForTesting()) {
        TWipedBytes key{std::vector<std::uint8_t>(kKeySize)};
        source(key.Bytes());
        return TProtectedBytes(key.Span());
    }
    return TProtectedBytes::Random(kKeySize);
}

TBiometricDataFactory currentBiometricDataClass = nullptr;

std::unique_ptr<TBiometricDataCrypted> CreateBiometricDataPersistent1(int value) {
    return std::make_unique<TBiometricDataPersistent1>(value);
}

} // namespace

// ---- TBiometricData ----

TBiometricData::TBiometricData() = default;
TBiometricData::~TBiometricData() = default;

const TPropertyTable& TBiometricData::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        Property<&TBiometricData::penPoints_>("PenPoints"),
        QO_PROPERTY(TBiometricData, SignerName).Default(""),
    };
    static const TPropertyTable table("TBiometricData", kRows, &TSTUTablet::ClassProperties());
    return table;
}

int TBiometricData::GetDefaultSampleRate() {
    const std::size_t count = penPoints_.Count();
    if (count == 0) {
        return 0;
    }
    const std::int64_t duration = static_cast<std::int64_t>(penPoints_.LastTime()) - penPoints_.Items(0).raw_t;
    // All points at one time (or out of order) give no rate to measure.
    if (duration <= 0) {
        return 0;
    }
    const int points = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    const int span = static_cast<int>(std::min<std::int64_t>(duration, INT_MAX));
    // Millions of points within a few milliseconds measure a rate beyond an int: the largest one stands for it.
    if (std::int64_t{points} * 1000 / span >= INT_MAX) {
        return INT_MAX;
    }
    return ScaleRoundedHalfEven(points, 1000, span);
}

const TPenPoints& TBiometricData::GetNormalizedPoints() {
    if (!normalizedPoints_) {
        auto normalized = std::make_unique<TPenPoints>();
        Normalize(*normalized);
        normalizedPoints_ = std::move(normalized);
    }
    return *normalizedPoints_;
}

void TBiometricData::Normalize(TPenPoints& normalized) {
    const std::size_t count = penPoints_.Count();
    std::size_t first = 0;
    while (first < count && penPoints_.Items(first).raw_p <= 0) {
        ++first;
    }
    if (first == count) {
        return;
    }
    std::size_t last = count - 1;
    while (penPoints_.Items(last).raw_p <= 0) {
        --last;
    }
    const int rate = GetSampleRate();
    // Without a sample rate the points keep their order and strokes, all at time 0.
    const int step = rate > 0 ? ScaleRoundedHalfEven(1000, 1, rate) : 0;
    // The capture area is read once: without a size set, it comes from the settings.
    const int width = GetWidth();
    const int height = GetHeight();
    int stroke = 0;
    bool lifted = true;
    int time = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const TPenPoint& point = penPoints_.Items(i);
        if (ScaleCoordinate(point.raw_x, GetMaxX(), width) == 0 &&
            ScaleCoordinate(point.raw_y, GetMaxY(), height) == 0 && point.raw_p == 0) {
            continue;
        }
        TPenPoint& kept = normalized.Add();
        kept.Assign(point);
        if (point.raw_p == 0) {
            lifted = true;
            kept.Stroke = 0;
        } else {
            if (point.raw_p > 0 && lifted) {
                ++stroke;
                lifted = false;
            }
            kept.Stroke = stroke;
        }
        time += step;
        kept.raw_t = time;
    }
}

int TBiometricData::GetDuration() {
    return GetNormalizedPoints().LastTime();
}

bool TBiometricData::IsEmpty() const {
    return penPoints_.Count() == 0;
}

std::size_t TBiometricData::MaxStoredFormSize() const {
    return kMaxStoredBiometricFormSize;
}

// ---- TBiometricDataBlock ----

TBiometricDataBlock::~TBiometricDataBlock() {
    WipeBytes(data_);
}

const TPropertyTable& TBiometricDataBlock::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        QO_PROPERTY(TBiometricDataBlock, Data).Default(""),
    };
    static const TPropertyTable table("TBiometricDataBlock", kRows);
    return table;
}

void TBiometricDataBlock::SetData(const TBytes& value) {
    WipeBytes(data_);
    data_ = value;
}

// ---- TBiometricDataCrypted ----

TBiometricDataCrypted::TBiometricDataCrypted(int value) : key_(MakeKey()), creationValue_(value) {}

// The key's protected bytes are wiped by their own destructor.
TBiometricDataCrypted::~TBiometricDataCrypted() = default;

const TPropertyTable& TBiometricDataCrypted::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        Property<&TBiometricDataCrypted::dataBlocks_>("DataBlocks"),
    };
    static const TPropertyTable table("TBiometricDataCrypted", kRows, &TBiometricData::ClassProperties());
    return table;
}

void TBiometricDataCrypted::AddDataBlock(std::span<const std::uint8_t> plain) {
    TBytes cipherText;
    {
        const TWipedBytes key = key_.Unprotect();
        TSymmetricCipher(kBlockCipher).Run(key.Span(), true, false, plain, cipherText);
    }
    DataBlocks().Add().SetData(cipherText);
}

bool TBiometricDataCrypted::NeedsDecrypting() const {
    return locked_ || (dataBlocks_.Count() > 0 && PenPoints().Count() == 0);
}

bool TBiometricDataCrypted::KeyIsZero() const {
    const TWipedBytes key = key_.Unprotect();
    return std::ranges::all_of(key.Span(), [](std::uint8_t byte) { return byte == 0; });
}

void TBiometricDataCrypted::CheckCryptCompleted() const {
    if (!cryptCompleted_) {
        throw QOException("Crypt not completed");
    }
}

void TBiometricDataCrypted::Decrypt() {
    if (KeyIsZero()) {
        return;
    }
    CheckCryptCompleted();
    PenPoints().Clear();
    const TSymmetricCipher cipher(kBlockCipher);
    for (std::size_t i = 0; i < dataBlocks_.Count(); ++i) {
        const TBytes& block = dataBlocks_.Items(i).GetData();
        // An empty block holds no sample: it costs neither the key nor the cipher.
        if (block.empty()) {
            continue;
        }
        TWipedBytes plain;
        {
            // The key is in the clear only while this one block is deciphered.
            const TWipedBytes key = key_.Unprotect();
            cipher.Run(key.Span(), false, false, block, plain.Bytes());
        }
        // Read whole before any point is added: data that is in neither form adds nothing.
        const TPenSamples samples = ReadPlainPenData(plain.Span());
        for (const TPenSample& sample : samples.Items()) {
            PenPoints().Add(sample);
        }
    }
    locked_ = false;
}

void TBiometricDataCrypted::Lock(bool reportIncomplete) {
    const bool keyed = !KeyIsZero();
    if (keyed) {
        PenPoints().Clear();
    }
    locked_ = true;
    if (keyed && reportIncomplete) {
        CheckCryptCompleted();
    }
}

template <class Operation> decltype(auto) TBiometricDataCrypted::WithPlainPoints(Operation&& operation) {
    if (!NeedsDecrypting()) {
        return operation();
    }
    try {
        Decrypt();
        decltype(auto) result = operation();
        Lock(true);
        return result;
    } catch (...) {
        Lock(false);
        throw;
    }
}

const TPenPoints& TBiometricDataCrypted::GetNormalizedPoints() {
    return WithPlainPoints([this]() -> const TPenPoints& { return TBiometricData::GetNormalizedPoints(); });
}

int TBiometricDataCrypted::GetDuration() {
    return WithPlainPoints([this] { return TBiometricData::GetDuration(); });
}

bool TBiometricDataCrypted::IsEmpty() const {
    return TBiometricData::IsEmpty() && dataBlocks_.Count() == 0;
}

// ---- the stored forms ----

const TPropertyTable& TBiometricDataVersion::ClassProperties() {
    static const TPropertyTable table("TBiometricDataVersion", {}, &TBiometricDataCrypted::ClassProperties());
    return table;
}

const TPropertyTable& TBiometricDataPersistent1::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        QO_PROPERTY(TBiometricDataPersistent1, ExtraDataType).Default(edNothing),
        QO_PROPERTY(TBiometricDataPersistent1, ExtraData).Default(""),
    };
    static const TPropertyTable table("TBiometricDataPersistent1", kRows, &TBiometricDataVersion::ClassProperties());
    return table;
}

TBiometricDataFactory CurrentBiometricDataClass() {
    return currentBiometricDataClass;
}

void BiometricDataStartUp() {
    currentBiometricDataClass = CreateBiometricDataPersistent1;
}

void BiometricDataShutDown() {
    currentBiometricDataClass = nullptr;
}

void SetBiometricKeySourceForTesting(std::function<void(std::span<std::uint8_t>)> source) {
    KeySourceForTesting() = std::move(source);
}

} // namespace qo
