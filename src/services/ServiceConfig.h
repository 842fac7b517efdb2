#pragma once
// Where the online services live: section [Service] of Config.ini names the
// base address of each (UpdateServer, FeedbackServer), for example
// "https://updates.example.net"; the request paths are fixed. Neither has a
// default: what the update service sends could replace the program, and the
// feedback form carries the user's words and e-mail address, so without an
// address there is no update check and no feedback is sent. (A fixed
// loopback address would hand both to whichever local user listens there.)

#include "platform/ProfileFile.h"

#include <QString>
#include <QUrl>

namespace services {

inline constexpr const char *SectionService = "Service";
inline constexpr const char *UpdateServerKey = "UpdateServer";
inline constexpr const char *FeedbackServerKey = "FeedbackServer";

inline constexpr const char *VersionPath = "/update/version.txt";
inline constexpr const char *FeedbackPath = "/feedback/addinfo.asp";

// The base address stored under `key`; only http and https addresses with a
// host count. An empty URL when the stored text is not one, or nothing is
// stored.
QUrl ServiceBase(const platform::ProfileFile &config, const char *key);

// `path` (beginning with '/') below the base address, keeping a path the base
// itself has ("http://host/ftp" + "/update/version.txt"); empty for an empty
// base.
QUrl ServiceUrl(const QUrl &base, const char *path);

// Whether a URL is one the services' HTTP client may fetch: http or https
// with a host.
bool IsWebAddress(const QUrl &url);

} // namespace services
