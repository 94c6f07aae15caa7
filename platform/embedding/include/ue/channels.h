// The channel wrapper in one include.
#pragma once

#include "ue/channels/binary_messenger.h"
#include "ue/channels/encodable_value.h"
#include "ue/channels/event_channel.h"
#include "ue/channels/method_channel.h"
#include "ue/channels/plugin_registrar.h"
#include "ue/channels/standard_message_codec.h"
#include "ue/channels/standard_method_codec.h"
