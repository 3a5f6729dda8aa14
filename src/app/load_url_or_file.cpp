/*
 * Fills the stream from an address or a file path and leaves the stream at its start, so the
 * caller can read it at once. An address goes through the data module's download, with its size
 * and time limits. A path is opened in binary mode and copied through its stream buffer.
 */
#include "app/load_url_or_file.h"

#include "app/data_module.h"
#include "common/byte_array.h"
#include "common/qo_exception.h"
#include "common/url.h"
#include "core/messages/message_layer.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace qo {

bool LoadUrlOrFile(TQoMemorySession& session, const std::string& source, std::iostream& stream, std::string* name) {
    if (IsHttpUrl(source)) {
        if (name) {
            *name = UrlFileName(source);
        }
        if (!GetTDM(session).DownloadToStream(source, stream, kMaxDownloadedSourceBytes, kDownloadedSourceDeadlineMs)) {
            ShowErrorByCode(&session, kHttpConnectionErrorCode, MaskUrlPassword(source));
            return false;
        }
        RewindStream(stream);
        return true;
    }
    if (name) {
        *name = std::filesystem::path(source).filename().string();
    }
    // A source that was meant as an address may carry a password, whatever its shape: the errors name it masked.
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        throw QOException("Impossibile aprire il file " + MaskUrlPassword(source));
    }
    stream << file.rdbuf();
    // A read error shows in file.bad(). An empty file inserts no characters, which sets failbit on
    // stream, so an empty file also throws here.
    if (file.bad() || !stream) {
        throw QOException("Impossibile leggere il file " + MaskUrlPassword(source));
    }
    RewindStream(stream);
    return true;
}

} // namespace qo
