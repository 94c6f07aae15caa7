/*
 * Translates between value trees and the tagged bytes of the standard codec, where a type byte
 * comes before each value's payload. Encoding visits the value's variant with a Writer that
 * appends to one growing buffer and recurses through lists and maps. Decoding runs the recursive
 * read() over a Reader, a bounds-checked cursor that throws DecodeError on truncated or malformed
 * input. Padding is counted from the start of the whole buffer on both sides, so several values
 * can follow one another only if reader and writer share that same start.
 */
#include "ue/channels/standard_message_codec.h"

#include <cstring>
#include <limits>
#include <string>

namespace ue {
namespace {

// Type bytes of the standard codec.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    // Type byte 5 has no entry here, so read() refuses it as unknown.
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
};

// Sizes below 254 take one byte; 254 announces a 16-bit size, 255 a 32-bit one.
constexpr uint8_t kSize16 = 254;
constexpr uint8_t kSize32 = 255;

template <class T>
void putScalar(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // little-endian on every target we build for
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Size 10 is written as the single byte 10, size 254 as 254, 254, 0 and size 300 as 254, 44, 1.
// Sizes 254 and 255 cannot use the short form because those bytes are the markers.
void putSize(std::vector<uint8_t>& out, size_t size) {
    if (size < kSize16) {
        out.push_back(static_cast<uint8_t>(size));
    } else if (size <= std::numeric_limits<uint16_t>::max()) {
        out.push_back(kSize16);
        putScalar(out, static_cast<uint16_t>(size));
    } else {
        out.push_back(kSize32);
        putScalar(out, static_cast<uint32_t>(size));
    }
}

// Elements of wide typed lists and float64 values start at a multiple of their size.
void align(std::vector<uint8_t>& out, size_t alignment) {
    // Fills with zeros until the next write lands on the boundary: with 13 bytes written and an
    // alignment of 8, three zeros bring it to 16.
    while (out.size() % alignment != 0) {
        out.push_back(0);
    }
}

template <class T>
void putTypedList(std::vector<uint8_t>& out, Type type, const std::vector<T>& items) {
    out.push_back(type);
    putSize(out, items.size());
    // The padding goes in even when the list is empty. readTypedList() skips it in the same way,
    // so both have to change together.
    if (sizeof(T) > 1) {
        align(out, sizeof(T));
    }
    for (const T& item : items) {
        putScalar(out, item);
    }
}

// How integers go on the wire: as int32 whenever the value fits, or each as the kind it was made as. Keys of
// maps keep their kind, so that int32 1 and int64 1, two keys of one map, stay two keys after a round trip.
enum class Integers { Narrowest, AsMade };

// Declared ahead because Writer and write() call each other for nested values.
void write(std::vector<uint8_t>& out, const EncodableValue& value, Integers integers);

// Visitor with one overload for each kind of value. It refers to the caller's buffer, so it must
// not outlive the call it is made for.
struct Writer {
    std::vector<uint8_t>& out;
    Integers integers;

    void operator()(std::monostate) const { out.push_back(kNull); }
    void operator()(bool flag) const { out.push_back(flag ? kTrue : kFalse); }
    void operator()(int32_t number) const {
        out.push_back(kInt32);
        putScalar(out, number);
    }
    void operator()(int64_t number) const {
        // In Narrowest mode int64 5 becomes the five bytes 3, 5, 0, 0, 0 and is read back as an
        // int32, while 3000000000 keeps its eight-byte form. A receiver therefore has to accept
        // both kinds for a number that was made as int64.
        if (integers == Integers::Narrowest && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max()) {
            (*this)(static_cast<int32_t>(number));
            return;
        }
        out.push_back(kInt64);
        putScalar(out, number);
    }
    void operator()(double number) const {
        out.push_back(kFloat64);
        // The type byte comes before the padding. At the start of an empty buffer that gives one
        // type byte, seven zeros and then the eight bytes of the number.
        align(out, 8);
        putScalar(out, number);
    }
    void operator()(const std::string& text) const {
        out.push_back(kString);
        // The size counts bytes, not characters, and no terminator is written.
        putSize(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    void operator()(const std::vector<uint8_t>& bytes) const {
        out.push_back(kUint8List);
        putSize(out, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    void operator()(const std::vector<int32_t>& items) const { putTypedList(out, kInt32List, items); }
    void operator()(const std::vector<int64_t>& items) const { putTypedList(out, kInt64List, items); }
    void operator()(const std::vector<double>& items) const { putTypedList(out, kFloat64List, items); }
    void operator()(const EncodableList& items) const {
        out.push_back(kList);
        putSize(out, items.size());
        for (const EncodableValue& item : items) {
            write(out, item, integers);
        }
    }
    void operator()(const EncodableMap& entries) const {
        out.push_back(kMap);
        putSize(out, entries.size());
        for (const auto& [key, item] : entries) {
            // The mode is passed down, so integers inside a list or map used as a key keep their
            // kind as well.
            write(out, key, Integers::AsMade);
            write(out, item, integers);
        }
    }
};

void write(std::vector<uint8_t>& out, const EncodableValue& value, Integers integers) {
    std::visit(Writer{out, integers}, value.variant());
}

// Cursor over a message it does not own. Its position never exceeds size_, which lets the checks
// subtract at_ from size_ without wrapping around; the starting offset must already satisfy this,
// and readValue() checks it.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, size_t offset) : data_(data), size_(size), at_(offset) {}

    size_t offset() const { return at_; }

    uint8_t byte() {
        need(1, "a value");
        return data_[at_++];
    }

    template <class T>
    T scalar(const char* what) {
        need(sizeof(T), what);
        T value;
        // Copying the bytes avoids a misaligned read, since the message itself may start at any
        // address.
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }

    size_t size() {
        uint8_t first = byte();
        if (first < kSize16) {
            return first;
        }
        if (first == kSize16) {
            return scalar<uint16_t>("a 16-bit size");
        }
        return scalar<uint32_t>("a 32-bit size");
    }

    // Steps over the writer's padding without looking at its content. At position 13 with
    // alignment 8 the pad is 3; at 16 the outer remainder turns 8 into 0, so nothing is skipped.
    void align(size_t alignment) {
        size_t pad = (alignment - at_ % alignment) % alignment;
        need(pad, "alignment padding");
        at_ += pad;
    }

    // Checks that count items of itemSize bytes are there before anything is allocated for them.
    void needItems(size_t count, size_t itemSize, const char* what) {
        // Dividing the remaining bytes, rather than multiplying the count, keeps a huge announced
        // count from overflowing. With 20 bytes left, two 8-byte items pass and three are refused.
        if (count > (size_ - at_) / itemSize) {
            fail(std::string("truncated message: ") + std::to_string(count) + " " + what +
                 " announced at offset " + std::to_string(at_) + ", " + std::to_string(size_ - at_) +
                 " bytes left");
        }
    }

    // Returns a pointer into the message itself, valid only as long as the message is. The callers
    // copy the bytes at once.
    const uint8_t* take(size_t count, const char* what) {
        needItems(count, 1, what);
        const uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }

    [[noreturn]] void fail(const std::string& what) const { throw DecodeError(what); }

private:
    void need(size_t count, const char* what) {
        if (count > size_ - at_) {
            fail(std::string("truncated message: ") + what + " expected at offset " + std::to_string(at_) +
                 " of " + std::to_string(size_));
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_;
};

template <class T>
std::vector<T> readTypedList(Reader& in, const char* what) {
    // The order mirrors putTypedList(): size, padding, items. The count is checked after the
    // padding, so the padding bytes are not mistaken for room for items.
    size_t count = in.size();
    if (sizeof(T) > 1) {
        in.align(sizeof(T));
    }
    in.needItems(count, sizeof(T), what);
    std::vector<T> items(count);
    for (T& item : items) {
        item = in.scalar<T>(what);
    }
    return items;
}

// Lists and maps nested deeper than the limit are refused rather than risking the stack (and the time of
// comparing deep keys).
void enterContainer(Reader& in, int depth) {
    // The outermost container has depth 0, so a limit of N allows N levels. Scalars are not
    // checked, which lets the innermost container still hold plain values.
    if (depth >= kMaxNestingDepth) {
        in.fail("malformed message: lists and maps nested deeper than " + std::to_string(kMaxNestingDepth) +
                " levels at offset " + std::to_string(in.offset()));
    }
}

// Reads one value and leaves the cursor just behind it. Children are read with depth + 1, and map
// keys count as children too.
EncodableValue read(Reader& in, int depth) {
    // Remembered before byte() moves on, so the error for an unknown type points at the type byte
    // itself.
    size_t typeOffset = in.offset();
    uint8_t type = in.byte();
    switch (type) {
        case kNull:
            return EncodableValue();
        case kTrue:
            return EncodableValue(true);
        case kFalse:
            return EncodableValue(false);
        case kInt32:
            return EncodableValue(in.scalar<int32_t>("an int32"));
        case kInt64:
            return EncodableValue(in.scalar<int64_t>("an int64"));
        case kFloat64:
            in.align(8);
            return EncodableValue(in.scalar<double>("a float64"));
        case kString: {
            size_t length = in.size();
            const uint8_t* start = in.take(length, "string bytes");
            return EncodableValue(std::string(reinterpret_cast<const char*>(start), length));
        }
        case kUint8List: {
            size_t length = in.size();
            const uint8_t* start = in.take(length, "list bytes");
            return EncodableValue(std::vector<uint8_t>(start, start + length));
        }
        case kInt32List:
            return EncodableValue(readTypedList<int32_t>(in, "int32 items"));
        case kInt64List:
            return EncodableValue(readTypedList<int64_t>(in, "int64 items"));
        case kFloat64List:
            return EncodableValue(readTypedList<double>(in, "float64 items"));
        case kList: {
            enterContainer(in, depth);
            size_t count = in.size();
            in.needItems(count, 1, "list items");  // every item takes at least one byte
            // The check above also bounds this reservation: a list can reserve no more slots than
            // the message has bytes left.
            EncodableList items;
            items.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                items.push_back(read(in, depth + 1));
            }
            return EncodableValue(std::move(items));
        }
        case kMap: {
            enterContainer(in, depth);
            size_t count = in.size();
            // A key and its item take at least one byte each.
            in.needItems(count, 2, "map entries");
            EncodableMap entries;
            for (size_t i = 0; i < count; ++i) {
                // The key needs its own statement because its bytes come first, while an
                // assignment evaluates its right side before its left. If a key occurs twice, the
                // later item replaces the earlier one.
                EncodableValue key = read(in, depth + 1);
                entries[std::move(key)] = read(in, depth + 1);
            }
            return EncodableValue(std::move(entries));
        }
        default:
            // fail() never returns, so this branch needs no value.
            in.fail("malformed message: unknown value type " + std::to_string(type) + " at offset " +
                    std::to_string(typeOffset));
    }
}

}  // namespace

const StandardMessageCodec& StandardMessageCodec::instance() {
    static const StandardMessageCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue& value) const {
    std::vector<uint8_t> out;
    writeValue(out, value);
    return out;
}

std::unique_ptr<EncodableValue> StandardMessageCodec::decodeMessage(const uint8_t* data, size_t size) const {
    // An empty message stands for null. encodeMessage() writes null as one zero byte, and both
    // forms decode to the same value.
    if (size == 0) {
        return std::make_unique<EncodableValue>();
    }
    size_t offset = 0;
    auto value = std::make_unique<EncodableValue>(readValue(data, size, &offset));
    // A message holds exactly one value, so leftover bytes are an error here. Callers that expect
    // several values use readValue() instead.
    if (offset != size) {
        throw DecodeError("malformed message: " + std::to_string(size - offset) +
                          " bytes after the value at offset " + std::to_string(offset));
    }
    return value;
}

void StandardMessageCodec::writeValue(std::vector<uint8_t>& out, const EncodableValue& value) const {
    write(out, value, Integers::Narrowest);
}

// Reads the value at *offset and moves *offset behind it, so repeated calls walk through
// consecutive values. If decoding throws, *offset keeps its old value.
EncodableValue StandardMessageCodec::readValue(const uint8_t* data, size_t size, size_t* offset) const {
    if (*offset > size) {
        throw DecodeError("malformed message: offset " + std::to_string(*offset) + " past the end");
    }
    // The reader gets the whole buffer and an offset, not a shifted pointer, because padding is
    // measured from the buffer's start.
    Reader in(data, size, *offset);
    EncodableValue value = read(in, 0);
    *offset = in.offset();
    return value;
}

}  // namespace ue
