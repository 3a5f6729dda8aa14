// Tells test.sh whether a smart-card service answers. With a reader name, waits (up to 15 s) until the service
// answers and lists that reader. Exit code 0: yes; 1: no.
#include <PCSC/winscard.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool Lists(const char* wanted) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return false;
    }
    bool found = wanted == nullptr;
    DWORD size = 0;
    if (!found && SCardListReaders(context, nullptr, nullptr, &size) == SCARD_S_SUCCESS) {
        std::string names(size, '\0');
        if (SCardListReaders(context, nullptr, names.data(), &size) == SCARD_S_SUCCESS) {
            for (const char* name = names.c_str(); *name; name += std::strlen(name) + 1) {
                found = found || std::strcmp(name, wanted) == 0;
            }
        }
    }
    SCardReleaseContext(context);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Lists(nullptr) ? 0 : 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Lists(argv[1])) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 1;
        }
        // The service's socket does not exist yet, so there is no event to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
