/*
 * Stores, finds, reads and destroys PKCS#11 data objects on the token of an open device session,
 * by label. Every call starts by taking the session's PKCS#11 session through TokenSessionOf, and
 * returns nullopt or false when there is none. Reads and deletes first find the object with
 * GetSessionObject. The string and stream forms of the read and add operations end in the same
 * string-based call. Temporary copies of values are wiped after use.
 */
#include "app/smart_card_object.h"

#include "common/byte_array.h"
#include "common/program_log.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "devices/cards/device_storage.h"

#include <iostream>

namespace qo {

namespace {

// The token session of a device session; nullptr for none and for the other kinds of device.
Pkcs11Session* TokenSessionOf(const TQOSession* session) {
    return session ? session->PKCS11 : nullptr;
}

} // namespace

// Logs the requested label and then asks FindDataObject for a match. The matched object's label is
// logged as well.
std::optional<TokenDataObject> TSmartCardObject::GetSessionObject(TQOSession* session, const std::string& label) {
    WriteLogLine("TSmartCardObject.GetSessionObject: ALabel=" + label);
    Pkcs11Session* tokenSession = TokenSessionOf(session);
    if (!tokenSession) {
        return std::nullopt;
    }
    std::optional<TokenDataObject> object = FindDataObject(*tokenSession, label);
    if (object) {
        WriteLogLine("TElPKCS11DataObject(ASession.PKCS11.Objects[i]).ObjectLabel=" + object->Label);
    }
    return object;
}

bool TSmartCardObject::GetSessionObjectString(TQOSession* session, const std::string& label, std::string& value) {
    const std::optional<TokenDataObject> object = GetSessionObject(session, label);
    if (!object) {
        return false;
    }
    // The session's token session is known to be non-null here, because GetSessionObject returns
    // an object only when one exists.
    std::string read = ReadDataObjectValue(*TokenSessionOf(session), object->Handle);
    // The caller's old contents are wiped before the swap, so the buffer that read receives holds
    // no leftover secret.
    WipeString(value);
    value.swap(read);
    return true;
}

bool TSmartCardObject::GetSessionObjectStream(TQOSession* session, const std::string& label, std::iostream& stream) {
    std::string value;
    // Wipes the local copy of the value on every exit, including the false return and exceptions.
    const TStringWiper wiper(value);
    if (!GetSessionObjectString(session, label, value)) {
        return false;
    }
    // Resets only the stream's error flags, so that earlier failed operations do not stop the
    // write. Existing contents stay.
    stream.clear();
    BytesToStream(value, stream);
    RewindStream(stream);
    return true;
}

bool TSmartCardObject::AddSessionObjectFromString(TQOSession* session, const std::string& label,
                                                  const std::string& application, const std::string& value) {
    WriteLogLine("TSmartCardObject.AddSessionObjectFromString: ALabel=" + label + ", AApplication=" + application);
    Pkcs11Session* tokenSession = TokenSessionOf(session);
    if (!tokenSession) {
        return false;
    }
    // The object is created private only when the label matches kAuthTokenLabel under SameText.
    CreateDataObject(*tokenSession, label, application, value, SameText(label, kAuthTokenLabel));
    WriteLogLine("Object Added");
    return true;
}

bool TSmartCardObject::AddSessionObjectString(TQOSession* session, const std::string& label, const std::string& value) {
    return AddSessionObjectFromString(session, label, {}, value);
}

bool TSmartCardObject::AddSessionObjectFromStream(TQOSession* session, const std::string& label,
                                                  const std::string& application, std::iostream& stream) {
    WriteLogLine("TSmartCardObject.AddSessionObjectFromStream: ALabel=" + label + ", AApplication=" + application);
    // The value is copied out of the stream into a string that the wiper clears after the add,
    // whatever its outcome.
    std::string value = StreamToByteString(stream);
    const TStringWiper wiper(value);
    return AddSessionObjectFromString(session, label, application, value);
}

bool TSmartCardObject::AddSessionObjectStream(TQOSession* session, const std::string& label, std::iostream& stream) {
    return AddSessionObjectFromStream(session, label, {}, stream);
}

bool TSmartCardObject::DeleteSessionObject(TQOSession* session, const std::string& label) {
    WriteLogLine("TSmartCardObject.DeleteSessionObject: ALabel=" + label);
    const std::optional<TokenDataObject> object = GetSessionObject(session, label);
    if (!object) {
        return false;
    }
    // The lookup above succeeded, so the token session is non-null here.
    DestroyTokenObject(*TokenSessionOf(session), object->Handle);
    WriteLogLine("Object Removed");
    return true;
}

} // namespace qo
