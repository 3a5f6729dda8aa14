/*
 * Reads installation settings from the machine hive, turning any hive failure into an absent
 * value. It decodes the stream key material from its hexadecimal text, checks its length, and
 * wipes the text and any rejected bytes.
 */
#include "common/installation_values.h"

#include "common/hex_text.h"
#include "common/tagged_stream.h"
#include "platform/platform_error.h"
#include "platform/registry_hive.h"

#include <openssl/crypto.h>

namespace qo {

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
    // A text that does not decode gives no bytes, so it fails the size check below like a wrong
    // length.
    TBytes material = HexToBytes(*text).value_or(TBytes());
    // The hexadecimal copy is wiped once the bytes exist, whether or not they are accepted.
    OPENSSL_cleanse(text->data(), text->size());
    if (material.size() != kStreamKeyMaterialSize) {
        OPENSSL_cleanse(material.data(), material.size());
        return std::nullopt;
    }
    return material;
}

} // namespace qo
