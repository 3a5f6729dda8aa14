#include "common/installation_values.h"

#include "common/tagged_stream.h"
#include "platform/platform_error.h"
#include "platform/registry_hive.h"

#include <openssl/crypto.h>

namespace qo {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::string> ReadInstallationValue(std::string_view name) {
    try {
        return platform::OpenHive(platform::RegistryRoot::LocalMachine).ReadString(kInstallationKeyPath, name);
    } catch (const platform::PlatformError&) {
        // An unreadable machine hive configures nothing; the callers fail closed on a missing value.
        return std::nullopt;
    }
}

std::optional<std::vector<unsigned char>> ReadStreamKeyMaterial() {
    std::optional<std::string> text = ReadInstallationValue(kInstallationStreamKeyMaterial);
    if (!text) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> material;
    if (text->size() == 2 * kStreamKeyMaterialSize) {
        std::vector<unsigned char> bytes(kStreamKeyMaterialSize);
        bool valid = true;
        for (std::size_t i = 0; i < bytes.size() && valid; ++i) {
            const int high = HexDigitValue((*text)[2 * i]);
            const int low = HexDigitValue((*text)[2 * i + 1]);
            valid = high >= 0 && low >= 0;
            bytes[i] = static_cast<unsigned char>(high * 16 + low);
        }
        if (valid) {
            material = std::move(bytes);
        } else {
            OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    }
    OPENSSL_cleanse(text->data(), text->size());
    return material;
}

} // namespace qo
