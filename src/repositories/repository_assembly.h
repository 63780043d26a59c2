#pragma once

#include "repositories/repository_providers.h"

#include <memory>

namespace qv {

class ApiClient;
class LocalStorage;
class MediaEngine;
class SipUserAgent;

/**
 * @brief Builds the repository providers over the opened store (called once at start-up).
 *
 * The shared store accesses are created at once; every repository is created at its first
 * lookup, with its data providers and a new ApiClient for each API provider. A repository
 * of a later feature adds its entry in repository_assembly.cpp, after the repositories that
 * it looks up: the entries are released in reverse order, so those outlive it.
 */
std::unique_ptr<RepositoryProviders> getRepositoryProviders(const std::shared_ptr<LocalStorage> &storage);

/// A new HTTP client; it goes through the debug proxy when the debug level is admin now.
std::unique_ptr<ApiClient> newApiClient();

/// How many HTTP clients newApiClient() has made in this process.
int createdApiClients();

/// The application's SIP user agent (over the process's media engine).
std::unique_ptr<SipUserAgent> newSipUserAgent();

/// The media engine of the process's calls, as the application builds it (made at the first
/// call; its configuration comes from the environment then, QV_MEDIA_ENGINE picks which).
MediaEngine &appMediaEngine();

} // namespace qv
