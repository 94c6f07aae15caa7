// The per-call real-time channel. Not followed yet: a call goes on without its channel, and its endings and
// remote-control requests arrive through the chat engine's events only.
#include "calls/voip_cubit.h"

namespace tandrell::calls {

QCoro::Task<void> VoipCubit::initializeCallEvents(std::string) {
    co_return;
}

QCoro::Task<void> VoipCubit::disposeCallEvents(std::string) {
    co_return;
}

}  // namespace tandrell::calls
