/*
 * Converts records to JSON and back by walking the layout that each record supplies, so one pair
 * of recursive functions serves all record classes. RecordToJson and JsonToRecord mirror each
 * other member by member, and both set the record up for the global g_dwDataVersion, which must
 * hold the wanted version before either is called. Values that plain JSON cannot carry, such as
 * texts that do not survive conversion or non-finite numbers, travel as hexadecimal in a
 * one-member object. Input errors are thrown as cJsonError with the path to the offending value,
 * and PrettyJson lays the result out for people to edit.
 */
#include "json_codec.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/log.h"
#include "base/sjis.h"
#include "data/string_list.h"

using namespace k4;

namespace k4tool {

namespace {

// The loop variable is unsigned, so the shift gives 0 to 15 for bytes above 0x7F as well; 0x8A
// becomes "8a".
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Returns -1 for anything else, which Unhex turns into an error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts both letter cases, though Hex writes lower case. The check for odd length comes first
// because the loop reads text[i + 1]; an empty text gives no bytes.
std::string Unhex(const std::string& text, const std::string& where) {
  if (text.size() % 2) throw cJsonError(where + ": hexadecimal text of odd length");
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) throw cJsonError(where + ": '" + text.substr(i, 2) + "' is not a hexadecimal byte");
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Copies bytes instead of casting the pointer, so the data needs no particular alignment. elem
// counts elements of T, not bytes, and the caller must keep it within the field.
template <class T>
T Load(const void* data, int elem) {
  T v;
  std::memcpy(&v, static_cast<const char*>(data) + static_cast<size_t>(elem) * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void Store(void* data, int elem, T v) {
  std::memcpy(static_cast<char*>(data) + static_cast<size_t>(elem) * sizeof(T), &v, sizeof(T));
}

// Stores an integer only if T can hold it, so nothing is wrapped silently: for a uint8_t, 255 is
// stored while 256 and -1 are errors. A number written with a fraction, even 1.0, is refused.
template <class T>
void StoreInt(const json& j, void* data, int elem, const std::string& where) {
  if (!j.is_number_integer()) throw cJsonError(where + ": an integer is expected, found " + j.dump());
  bool fits;
  // Values above the signed 64-bit range exist only in the unsigned form, so this form is compared
  // without going through long long.
  if (j.is_number_unsigned()) {
    fits = j.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
  } else {
    long long v = j.get<long long>();
    // The upper limit is compared as unsigned and only for v >= 0; a negative v cast to unsigned
    // would look huge and be rejected for signed types too.
    fits = v >= static_cast<long long>(std::numeric_limits<T>::min()) &&
           (v < 0 || static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(std::numeric_limits<T>::max()));
  }
  if (!fits) throw cJsonError(where + ": " + j.dump() + " does not fit the field's type");
  Store<T>(data, elem, j.is_number_unsigned() ? static_cast<T>(j.get<unsigned long long>()) : static_cast<T>(j.get<long long>()));
}

// Leaves out the dot at the top level, so a path starts with the member's name.
std::string Sub(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
std::string Idx(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

}  // namespace

json SjisToJson(const std::string& bytes) {
  std::string utf8 = SjisToUtf8(bytes);
  // The text form is used only when converting back gives exactly the same bytes; otherwise the
  // bytes are kept as hexadecimal, so a file can be rebuilt without loss.
  if (Utf8ToSjis(utf8) == bytes) return json(utf8);
  return json{{"sjis_hex", Hex(bytes)}};
}

std::string JsonToSjis(const json& j, const std::string& where) {
  if (j.is_string()) {
    const std::string& utf8 = j.get_ref<const std::string&>();
    std::string sjis = Utf8ToSjis(utf8);
    // The reverse of the check in SjisToJson: a character that CP932 cannot hold would come back
    // different, and this stops with an error instead of storing a substitute.
    if (SjisToUtf8(sjis) != utf8)
      throw cJsonError(where + ": the text \"" + utf8 + "\" cannot be written in Shift-JIS (use {\"sjis_hex\": ...})");
    if (sjis.find('\0') != std::string::npos) throw cJsonError(where + ": a text cannot hold a NUL character");
    return sjis;
  }
  // The object must have this one member and nothing else. Its bytes are taken as they are,
  // without a check that they form valid text, since that is what this form is for.
  if (j.is_object() && j.size() == 1 && j.contains("sjis_hex") && j["sjis_hex"].is_string()) {
    std::string bytes = Unhex(j["sjis_hex"].get<std::string>(), where);
    if (bytes.find('\0') != std::string::npos) throw cJsonError(where + ": a text cannot hold a NUL byte");
    return bytes;
  }
  throw cJsonError(where + ": a text or {\"sjis_hex\": \"...\"} is expected, found " + j.dump());
}

json ValueToJson(const void* data, eFieldType t, int elem) {
  switch (t) {
    case eFieldType::I8: return Load<int8_t>(data, elem);
    case eFieldType::U8: return Load<uint8_t>(data, elem);
    case eFieldType::I16: return Load<int16_t>(data, elem);
    case eFieldType::U16: return Load<uint16_t>(data, elem);
    case eFieldType::I32: return Load<int32_t>(data, elem);
    case eFieldType::U32: return Load<uint32_t>(data, elem);
    case eFieldType::I64: return Load<int64_t>(data, elem);
    case eFieldType::U64: return Load<uint64_t>(data, elem);
    case eFieldType::F64: {
      double v = Load<double>(data, elem);
      // JSON has no notation for infinity or NaN, so their bit pattern is written instead, highest
      // digit first: positive infinity gives "7ff0000000000000".
      if (std::isfinite(v)) return v;
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      return json{{"f64_bits", StrPrintf("%016llx", static_cast<unsigned long long>(bits))}};
    }
  }
  // Reached only for a type outside the cases above.
  return nullptr;
}

void JsonToValue(const json& j, void* data, eFieldType t, int elem, const std::string& where) {
  switch (t) {
    case eFieldType::I8: return StoreInt<int8_t>(j, data, elem, where);
    case eFieldType::U8: return StoreInt<uint8_t>(j, data, elem, where);
    case eFieldType::I16: return StoreInt<int16_t>(j, data, elem, where);
    case eFieldType::U16: return StoreInt<uint16_t>(j, data, elem, where);
    case eFieldType::I32: return StoreInt<int32_t>(j, data, elem, where);
    case eFieldType::U32: return StoreInt<uint32_t>(j, data, elem, where);
    case eFieldType::I64: return StoreInt<int64_t>(j, data, elem, where);
    case eFieldType::U64: return StoreInt<uint64_t>(j, data, elem, where);
    case eFieldType::F64: {
      // Integers are accepted as well, so an author may write 2 for 2.0.
      if (j.is_number()) return Store<double>(data, elem, j.get<double>());
      if (j.is_object() && j.size() == 1 && j.contains("f64_bits") && j["f64_bits"].is_string()) {
        std::string bytes = Unhex(j["f64_bits"].get<std::string>(), where);
        if (bytes.size() != 8) throw cJsonError(where + ": f64_bits needs 16 hexadecimal digits");
        uint64_t bits = 0;
        // Unhex yields the highest byte first, as the digits were written, and shifting rebuilds
        // the number whatever the machine's byte order.
        for (unsigned char c : bytes) bits = bits << 8 | c;
        double v;
        std::memcpy(&v, &bits, 8);
        return Store<double>(data, elem, v);
      }
      throw cJsonError(where + ": a number is expected, found " + j.dump());
    }
  }
}

json RecordToJson(cRecord& record) {
  // A string list is shown as a bare array of texts and not as an object, so it is handled before
  // the layout is touched.
  if (auto* list = dynamic_cast<cStringList*>(&record)) {
    json a = json::array();
    for (const std::string& s : list->vText) a.push_back(SjisToJson(s));
    return a;
  }
  // Setup comes before the layout is read, here and in JsonToRecord, so that both directions work
  // with the members of the same data version.
  record.Setup(g_dwDataVersion);
  const cRecordLayout& L = record.Layout();
  json o = json::object();
  for (const RECFIELD& f : L.fields) {
    const void* d = record.FieldData(f);
    // A single value is written bare and any other count as an array; JsonToRecord applies the
    // same rule, so the two must change together.
    if (f.nCount == 1) {
      o[f.szName] = ValueToJson(d, f.type, 0);
    } else {
      json a = json::array();
      for (int i = 0; i < f.nCount; ++i) a.push_back(ValueToJson(d, f.type, i));
      o[f.szName] = a;
    }
  }
  for (const RECSTRING& s : L.strings) o[s.szName] = SjisToJson(record.StringRef(s));
  for (const RECTAIL& t : L.tails) {
    void* m = record.TailData(t);
    switch (t.kind) {
      case eTailKind::Value:
        if (t.nCount == 1) {
          o[t.szName] = ValueToJson(m, t.type, 0);
        } else {
          json a = json::array();
          for (int i = 0; i < t.nCount; ++i) a.push_back(ValueToJson(m, t.type, i));
          o[t.szName] = a;
        }
        break;
      case eTailKind::Constant:
        break;  // written by the record itself
      case eTailKind::PodList: {
        json a = json::array();
        size_t n = t.ops->size(m);
        // The data pointer is asked for only when there are elements.
        const void* d = n ? t.ops->data(m) : nullptr;
        for (size_t i = 0; i < n; ++i) a.push_back(ValueToJson(d, t.type, static_cast<int>(i)));
        o[t.szName] = a;
        break;
      }
      case eTailKind::RecordList:
      // Both kinds of list look the same in JSON; a prefix is not shown, so the difference stays
      // in the binary format.
      case eTailKind::PrefixedList: {
        json a = json::array();
        size_t n = t.ops->size(m);
        for (size_t i = 0; i < n; ++i) a.push_back(RecordToJson(*t.ops->at(m, i)));
        o[t.szName] = a;
        break;
      }
      case eTailKind::Optional:
        // An absent optional record is written as null rather than left out, which JsonToRecord
        // reads as an order to clear it.
        o[t.szName] = t.ops->size(m) ? RecordToJson(*t.ops->at(m, 0)) : json(nullptr);
        break;
      case eTailKind::Inline:
        o[t.szName] = RecordToJson(*t.ops->at(m, 0));
        break;
    }
  }
  return o;
}

// Members missing from the JSON keep the value the record already has, so a short object changes
// only what it names. Errors are thrown midway: members stored before the bad one stay changed,
// and the caller should drop the record.
void JsonToRecord(const json& j, cRecord& record, const std::string& where) {
  if (auto* list = dynamic_cast<cStringList*>(&record)) {
    if (!j.is_array()) throw cJsonError(where + ": an array of texts is expected");
    // The list is replaced as a whole, not merged with the old texts.
    list->vText.clear();
    for (size_t i = 0; i < j.size(); ++i) list->vText.push_back(JsonToSjis(j[i], Idx(where, i)));
    return;
  }
  if (!j.is_object()) throw cJsonError(where + ": an object is expected, found " + j.dump().substr(0, 60));
  record.Setup(g_dwDataVersion);
  const cRecordLayout& L = record.Layout();
  // Counts the members of j that matched the layout; the check at the end compares it with the
  // size of j.
  size_t used = 0;
  for (const RECFIELD& f : L.fields) {
    auto it = j.find(f.szName);
    if (it == j.end()) continue;
    ++used;
    std::string w = Sub(where, f.szName);
    void* d = record.FieldData(f);
    if (f.nCount == 1) {
      JsonToValue(*it, d, f.type, 0, w);
    } else {
      // The count is fixed by the layout, so a shorter array is an error too and not filled up.
      if (!it->is_array() || it->size() != static_cast<size_t>(f.nCount))
        throw cJsonError(w + ": an array of " + std::to_string(f.nCount) + " values is expected");
      for (int i = 0; i < f.nCount; ++i) JsonToValue((*it)[static_cast<size_t>(i)], d, f.type, i, Idx(w, static_cast<size_t>(i)));
    }
  }
  for (const RECSTRING& s : L.strings) {
    auto it = j.find(s.szName);
    if (it == j.end()) continue;
    ++used;
    record.StringRef(s) = JsonToSjis(*it, Sub(where, s.szName));
  }
  for (const RECTAIL& t : L.tails) {
    // A constant is not read, so a member with its name is not counted as used and is reported as
    // unknown below.
    if (t.kind == eTailKind::Constant) continue;
    auto it = j.find(t.szName);
    if (it == j.end()) continue;
    ++used;
    std::string w = Sub(where, t.szName);
    void* m = record.TailData(t);
    switch (t.kind) {
      case eTailKind::Value:
        if (t.nCount == 1) {
          JsonToValue(*it, m, t.type, 0, w);
        } else {
          if (!it->is_array() || it->size() != static_cast<size_t>(t.nCount))
            throw cJsonError(w + ": an array of " + std::to_string(t.nCount) + " values is expected");
          for (int i = 0; i < t.nCount; ++i) JsonToValue((*it)[static_cast<size_t>(i)], m, t.type, i, Idx(w, static_cast<size_t>(i)));
        }
        break;
      case eTailKind::Constant:
        break;
      case eTailKind::PodList: {
        if (!it->is_array()) throw cJsonError(w + ": an array of numbers is expected");
        t.ops->resize(m, it->size());
        // Taken after the resize, because resizing may move the elements.
        void* d = it->empty() ? nullptr : t.ops->data(m);
        for (size_t i = 0; i < it->size(); ++i) JsonToValue((*it)[i], d, t.type, static_cast<int>(i), Idx(w, i));
        break;
      }
      case eTailKind::RecordList:
      case eTailKind::PrefixedList: {
        if (!it->is_array()) throw cJsonError(w + ": an array of records is expected");
        // New elements start as default records of their class.
        t.ops->resize(m, 0);
        t.ops->resize(m, it->size());
        // A member that an element leaves out therefore has the class default, not the value of
        // the old element at that index.
        for (size_t i = 0; i < it->size(); ++i) JsonToRecord((*it)[i], *t.ops->at(m, i), Idx(w, i));
        break;
      }
      case eTailKind::Optional:
        // Three cases: no member leaves the optional record as it was, null removes it, and an
        // object is read into the record that make returns.
        if (it->is_null()) {
          t.ops->clear(m);
        } else {
          JsonToRecord(*it, *t.ops->make(m), w);
        }
        break;
      case eTailKind::Inline:
        JsonToRecord(*it, *t.ops->at(m, 0), w);
        break;
    }
  }
  // Every match raised the count by one, so equal numbers mean that no member is unknown and the
  // search by name can be skipped. With five members and four matches, the loop finds the fifth
  // and names it, which catches misspelt keys.
  if (used != j.size()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      bool known = false;
      for (const RECFIELD& f : L.fields) known = known || key == f.szName;
      for (const RECSTRING& s : L.strings) known = known || key == s.szName;
      for (const RECTAIL& t : L.tails) known = known || (t.kind != eTailKind::Constant && key == t.szName);
      if (!known) throw cJsonError(Sub(where, key) + ": not a member of " + L.szClass);
    }
  }
}

}  // namespace k4tool

namespace k4tool {

namespace {

// The one-member hexadecimal objects count as plain values, so a text or number in that form does
// not break a record or array over several lines.
bool IsScalar(const json& j) { return !j.is_array() && !(j.is_object() && !(j.size() == 1 && (j.contains("sjis_hex") || j.contains("f64_bits")))); }

// Appends j at the current position; the caller has already written the indentation and any key of
// the first line, and adds the comma afterwards.
void Pretty(const json& j, int indent, std::string& out) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  if (j.is_object() && !IsScalar(j)) {
    if (j.empty()) { out += "{}"; return; }
    // A small record of plain values stays on one line.
    bool flat = true;
    std::string line = "{";
    // Stops at the first member that is not plain, since the line built so far is then thrown
    // away.
    for (auto it = j.begin(); it != j.end() && flat; ++it) {
      flat = IsScalar(*it);
      line += (it == j.begin() ? "" : ", ") + json(it.key()).dump() + ": " + it->dump();
    }
    line += "}";
    // At indent 4 a line of up to 115 characters stays whole. A key already written in front of
    // the object is not counted.
    if (flat && line.size() + static_cast<size_t>(indent) < 120) { out += line; return; }
    out += "{\n";
    size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
      out += inner + json(it.key()).dump() + ": ";
      Pretty(*it, indent + 2, out);
      out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += pad + "}";
    return;
  }
  if (j.is_array()) {
    if (j.empty()) { out += "[]"; return; }
    bool flat = true;
    for (const auto& e : j) flat = flat && IsScalar(e);
    if (flat) {
      // Packed: a short array on one line, a long one wrapped.
      std::vector<std::string> parts;
      size_t total = 0;
      for (const auto& e : j) {
        parts.push_back(e.dump());
        // The 2 stands for ", "; the last element has none, and its 2 pays for the brackets
        // instead. [1, 2, 3] gives 3 * 3 = 9, its exact length.
        total += parts.back().size() + 2;
      }
      if (total + static_cast<size_t>(indent) < 100) {
        out += "[";
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
        out += "]";
        return;
      }
      out += "[\n" + inner;
      size_t col = inner.size();
      for (size_t i = 0; i < parts.size(); ++i) {
        std::string piece = parts[i] + (i + 1 < parts.size() ? "," : "");
        // The 1 is the space before the piece: at column 95 a piece of 4 still fits in 100 and one
        // of 5 starts a new line. The first test keeps a piece that is too long by itself from
        // producing empty lines.
        if (col > inner.size() && col + 1 + piece.size() > 100) {
          out += "\n" + inner;
          col = inner.size();
        } else if (col > inner.size()) {
          out += " ";
          ++col;
        }
        out += piece;
        col += piece.size();
      }
      out += "\n" + pad + "]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < j.size(); ++i) {
      out += inner;
      Pretty(j[i], indent + 2, out);
      out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += pad + "]";
    return;
  }
  // Plain values end here, including the hexadecimal objects that the object branch let through.
  out += j.dump();
}

}  // namespace

// Ends the text with a newline, which Pretty leaves out because it also writes nested values.
std::string PrettyJson(const json& j) {
  std::string out;
  Pretty(j, 0, out);
  out += "\n";
  return out;
}

}  // namespace k4tool
