/*
 * Frames method calls and their replies as sequences of standard codec values. A call is its name
 * followed by its arguments; a reply is an envelope byte followed by one value for success or by
 * code, message and details for an error. An empty reply means the method is not implemented. The
 * parts are read by passing one offset along the buffer, and bytes left after the last part are
 * refused with DecodeError.
 */
#include "ue/channels/standard_method_codec.h"

#include "ue/channels/standard_message_codec.h"

namespace ue {
namespace {

constexpr uint8_t kSuccess = 0;
constexpr uint8_t kError = 1;

const StandardMessageCodec& values() {
    return StandardMessageCodec::instance();
}

// readValue() never moves the offset past the size, so a difference here means surplus bytes.
void expectEnd(size_t offset, size_t size, const char* what) {
    if (offset != size) {
        throw DecodeError(std::string("malformed ") + what + ": " + std::to_string(size - offset) +
                          " bytes after its end at offset " + std::to_string(offset));
    }
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    std::vector<uint8_t> out;
    values().writeValue(out, EncodableValue(call.methodName()));
    // Appended to the same buffer, so padding takes the name into account. After the name "go",
    // which fills bytes 0 to 3, a double has its type at byte 4, zeros at 5 to 7 and its number
    // from byte 8.
    values().writeValue(out, *call.arguments());
    return out;
}

std::unique_ptr<MethodCall> StandardMethodCodec::decodeMethodCall(const uint8_t* data, size_t size) const {
    size_t offset = 0;
    EncodableValue name = values().readValue(data, size, &offset);
    const auto* text = std::get_if<std::string>(&name);
    if (text == nullptr) {
        throw DecodeError("malformed method call: the method name is not text");
    }
    auto arguments = std::make_unique<EncodableValue>();
    // A call that ends after its name is accepted and gets null arguments.
    if (offset < size) {
        *arguments = values().readValue(data, size, &offset);
    }
    expectEnd(offset, size, "method call");
    return std::make_unique<MethodCall>(*text, std::move(arguments));
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue* result) const {
    // The envelope byte is part of the buffer before any value is written, so it shifts the
    // padding of what follows.
    std::vector<uint8_t> out{kSuccess};
    values().writeValue(out, result ? *result : EncodableValue());
    return out;
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                              const std::optional<std::string>& message,
                                                              const EncodableValue* details) const {
    std::vector<uint8_t> out{kError};
    values().writeValue(out, EncodableValue(code));
    // An absent message or absent details are written as null, which keeps all three parts in
    // fixed places.
    values().writeValue(out, message ? EncodableValue(*message) : EncodableValue());
    values().writeValue(out, details ? *details : EncodableValue());
    return out;
}

void StandardMethodCodec::decodeAndProcessResponseEnvelope(const uint8_t* data, size_t size,
                                                           MethodResult* result) const {
    if (size == 0) {
        if (result)
            result->notImplemented();
        return;
    }
    // Starts behind the envelope byte but still passes the whole buffer. A double's type is then
    // at byte 1 and its number at byte 8; passing data + 1 instead would misplace the padding.
    size_t offset = 1;
    if (data[0] == kSuccess) {
        EncodableValue value = values().readValue(data, size, &offset);
        expectEnd(offset, size, "success envelope");
        // The envelope is decoded and checked even without a result to tell. A null value is
        // handed over as a null pointer, otherwise as a pointer to a local that lives only during
        // the call.
        if (result)
            result->success(value.isNull() ? nullptr : &value);
        return;
    }
    if (data[0] != kError) {
        throw DecodeError("malformed reply: unknown envelope " + std::to_string(data[0]));
    }
    // All three parts must be present, null or not. A shorter envelope fails as truncated.
    EncodableValue code = values().readValue(data, size, &offset);
    EncodableValue message = values().readValue(data, size, &offset);
    EncodableValue details = values().readValue(data, size, &offset);
    expectEnd(offset, size, "error envelope");
    const auto* codeText = std::get_if<std::string>(&code);
    const auto* messageText = std::get_if<std::string>(&message);
    // The code has to be text, whereas the message may also be null and then becomes nullopt.
    if (codeText == nullptr || (messageText == nullptr && !message.isNull())) {
        throw DecodeError("malformed error envelope: code or message is not text");
    }
    if (result) {
        result->error(*codeText, messageText ? std::optional<std::string>(*messageText) : std::nullopt,
                      details.isNull() ? nullptr : &details);
    }
}

}  // namespace ue
