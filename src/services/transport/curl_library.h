#pragma once

#include <curl/curl.h>

namespace qo {

// libcurl's entry points, bound when the program first fetches something. Linked at start-up, libcurl and
// the two dozen libraries it pulls in (Kerberos, LDAP, GnuTLS, SSH, ...) were mapped and relocated on every
// start, a third of the time to the main window, though most sessions never open a connection.
struct TCurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_global_cleanup) global_cleanup;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
};

// Loads and initialises libcurl on the first call; raises QOException naming the library when it cannot.
const TCurlLibrary& Curl();

// Ends libcurl's global state when it was ever loaded; nothing otherwise.
void ReleaseCurl();

} // namespace qo
