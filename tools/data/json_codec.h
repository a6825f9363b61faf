// Records to JSON and back, through the layout every record declares.
#pragma once
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "data/record.h"

namespace k4tool {

using json = nlohmann::ordered_json;

// A JSON document that does not describe the record it is built into. `where`
// is the path inside the document ("record.vPoints[3].szName").
struct cJsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// CP932 bytes as JSON: a string when the bytes convert to UTF-8 and back
// unchanged, otherwise {"sjis_hex": "..."} with the exact bytes.
json SjisToJson(const std::string& bytes);
std::string JsonToSjis(const json& j, const std::string& where);

// Every persistent member of the record, in declaration (file) order, named by
// its declaration. Lists become arrays; nested records objects; string lists
// arrays of strings.
json RecordToJson(k4::cRecord& record);
// Members missing from the object keep the record's current values (the class
// defaults for a new record); an unknown key is an error.
void JsonToRecord(const json& j, k4::cRecord& record, const std::string& where);

// One element of a field or value of type t, and back (range-checked).
json ValueToJson(const void* data, k4::eFieldType t, int elem);
void JsonToValue(const json& j, void* data, k4::eFieldType t, int elem, const std::string& where);

}  // namespace k4tool

namespace k4tool {
// Indented JSON for people: objects one member per line, arrays of numbers and
// texts packed onto lines of about 100 characters.
std::string PrettyJson(const json& j);
}  // namespace k4tool
