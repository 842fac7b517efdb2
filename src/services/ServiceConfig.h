#pragma once
// Where the online services live: section [Service] of Config.ini names the
// base address of each (UpdateServer, FeedbackServer), for example
// "https://updates.example.net"; the request paths are fixed. The update
// service has no default: what it sends could replace the program, so
// without an address there is no update check.

#include "platform/ProfileFile.h"

#include <QString>
#include <QUrl>

namespace services {

inline constexpr const char *SectionService = "Service";
inline constexpr const char *UpdateServerKey = "UpdateServer";
inline constexpr const char *FeedbackServerKey = "FeedbackServer";

// The feedback form's address when its key is missing or empty.
inline constexpr const char *DefaultFeedbackAddress = "http://127.0.0.1:8080";

inline constexpr const char *VersionPath = "/update/version.txt";
inline constexpr const char *FeedbackPath = "/feedback/addinfo.asp";

// The base address stored under `key` (for the feedback form, the default
// when none is stored); only http and https addresses with a host count. An
// empty URL when the stored text is not one, or nothing is stored for the
// update service.
QUrl ServiceBase(const platform::ProfileFile &config, const char *key);

// `path` (beginning with '/') below the base address, keeping a path the base
// itself has ("http://host/ftp" + "/update/version.txt"); empty for an empty
// base.
QUrl ServiceUrl(const QUrl &base, const char *path);

// Whether a URL is one the services' HTTP client may fetch: http or https
// with a host.
bool IsWebAddress(const QUrl &url);

} // namespace services
