/*
 * Connects a method channel to a binary messenger, with a codec turning calls and outcomes into
 * bytes and back. An incoming message is decoded to a call and passed to the handler along with a
 * result object that encodes the handler's outcome onto the messenger's reply. An outgoing call is
 * encoded and sent, and its reply bytes are decoded straight into the caller's result. The
 * callbacks hold the codec pointer rather than the channel, so the codec has to outlive them while
 * the channel need not.
 */
#include "ue/channels/method_channel.h"

#include "ue/channels/standard_message_codec.h"

namespace ue {
namespace {

// Answers a call by encoding the outcome onto its reply.
class ReplyResult : public MethodResult {
public:
    ReplyResult(BinaryReply reply, const MethodCodec* codec) : reply_(std::move(reply)), codec_(codec) {}

    using MethodResult::success;
    void success(const EncodableValue* result) override { answer(codec_->encodeSuccessEnvelope(result)); }
    void error(const std::string& code, const std::optional<std::string>& message,
               const EncodableValue* details) override {
        answer(codec_->encodeErrorEnvelope(code, message, details));
    }
    // Zero bytes mean "not implemented". A null success still has bytes, with the standard codec 0
    // and 0, so the two stay distinct.
    void notImplemented() override { answer({}); }

private:
    void answer(const std::vector<uint8_t>& bytes) {
        // The reply is dropped after its first use, so a second outcome for the same call is
        // ignored.
        if (reply_) {
            reply_(bytes.data(), bytes.size());
            reply_ = nullptr;
        }
    }

    BinaryReply reply_;
    const MethodCodec* codec_;
};

}  // namespace

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    // An empty handler unregisters the channel's name from the messenger.
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    const MethodCodec* codec = codec_;
    messenger_->setMessageHandler(
        name_, [codec, handler = std::move(handler)](const uint8_t* message, size_t size, BinaryReply reply) {
            std::unique_ptr<MethodCall> call;
            // Only the decoding is guarded. What the handler throws is not turned into an error
            // envelope here.
            try {
                call = codec->decodeMethodCall(message, size);
            } catch (const DecodeError& error) {
                std::vector<uint8_t> bytes =
                    codec->encodeErrorEnvelope("malformed_message", error.what(), nullptr);
                reply(bytes.data(), bytes.size());
                return;
            }
            handler(*call, std::make_unique<ReplyResult>(std::move(reply), codec));
        });
}

void MethodChannel::invokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                                 std::unique_ptr<MethodResult> result) const {
    std::vector<uint8_t> bytes = codec_->encodeMethodCall(MethodCall(method, std::move(arguments)));
    if (!result) {
        messenger_->send(name_, bytes.data(), bytes.size());
        return;
    }
    // A lambda that owned a unique_ptr could not be copied, so shared ownership keeps the reply
    // callback copyable.
    std::shared_ptr<MethodResult> shared(std::move(result));
    const MethodCodec* codec = codec_;
    messenger_->send(name_, bytes.data(), bytes.size(), [codec, shared](const uint8_t* reply, size_t size) {
        try {
            // The standard codec checks the whole envelope before it calls the result, so a
            // malformed one reaches only the error below.
            codec->decodeAndProcessResponseEnvelope(reply, size, shared.get());
        } catch (const DecodeError& error) {
            shared->error("malformed_reply", error.what(), nullptr);
        }
    });
}

}  // namespace ue
