#pragma once

// Small pieces of data kept on the user's token as PKCS#11 data objects, found by their label: the
// registration service's access token between the steps of a renewal, and the contents that come with new
// certificates.

#include "devices/cards/pkcs11/token_data_objects.h"
#include "devices/cards/renewal_device.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace qo {

class TQOSession;

// Class-level operations on the token of an open device session. Each logs its request; a session that is
// missing or holds no token session answers none or false. Labels are compared without regard to ASCII
// case, among the token's data objects in the token's order. Failures of the token raise Pkcs11Error.
class TSmartCardObject {
public:
    TSmartCardObject() = delete;

    // The first data object of that label.
    static std::optional<TokenDataObject> GetSessionObject(TQOSession* session, const std::string& label);
    // The object's value into value; false (value unchanged) when there is no such object.
    static bool GetSessionObjectString(TQOSession* session, const std::string& label, std::string& value);
    // Writes the value at the stream's position, without emptying it first, then rewinds the stream.
    static bool GetSessionObjectStream(TQOSession* session, const std::string& label, std::iostream& stream);

    // Creates a further data object (an object of the same label is not replaced). The label and the
    // application are set only when not empty. The access token is created private: it is a bearer credential.
    static bool AddSessionObjectFromString(TQOSession* session, const std::string& label,
                                           const std::string& application, const std::string& value);
    static bool AddSessionObjectString(TQOSession* session, const std::string& label, const std::string& value);
    // Stores the whole stream, from its start whatever its position.
    static bool AddSessionObjectFromStream(TQOSession* session, const std::string& label,
                                           const std::string& application, std::iostream& stream);
    static bool AddSessionObjectStream(TQOSession* session, const std::string& label, std::iostream& stream);

    // Destroys the first data object of that label.
    static bool DeleteSessionObject(TQOSession* session, const std::string& label);
};

} // namespace qo
