/*
 * Instantiates the queue entry's wire code once, matching the header's extern declaration.
 */
#include "calls/app_queue_data.h"

#include "core/models/model_codec.h"

template struct tandrell::core::models::WireModel<tandrell::calls::AppQueueData>;
