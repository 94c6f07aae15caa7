#pragma once

#include "api_router.h"
#include "api_store.h"

namespace tandrell::testkit {

class MediaFiles;
class RealtimeLink;

// Each family of endpoints registers its routes; a new family adds one function here.
void registerAccountEndpoints(ApiRouter& router, ApiStore& store);
void registerDeviceEndpoints(ApiRouter& router, ApiStore& store);
void registerRealtimeEndpoints(ApiRouter& router, ApiStore& store, RealtimeLink& link);
void registerChatEndpoints(ApiRouter& router, ApiStore& store, RealtimeLink& link);
void registerCallEndpoints(ApiRouter& router, ApiStore& store);
void registerLocaleEndpoints(ApiRouter& router, ApiStore& store);
void registerFileEndpoints(ApiRouter& router, MediaFiles& files);

}  // namespace tandrell::testkit
