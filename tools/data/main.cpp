// kestrel4-data: the project's and the player's data files as JSON.
//
//   kestrel4-data dump FILE [--kind K] [-o OUT.json]
//   kestrel4-data build JSON -o FILE [--kind K]
//   kestrel4-data check FILE [--kind K]
//   kestrel4-data kinds
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_replace.h"
#include "base/log.h"
#include "data/record.h"
#include "data/flow_records.h"
#include "flow_notes.h"
#include "kinds.h"

using namespace k4tool;

namespace {

// The returned 2 is the status for bad usage and for failures to read, parse or write, so a caller
// can simply `return Usage();`. Status 1 is kept for a file that was read but had problems.
int Usage() {
  std::fprintf(stderr,
               "usage: kestrel4-data dump FILE [--kind KIND] [-o OUT.json]\n"
               "       kestrel4-data build JSON -o FILE [--kind KIND]\n"
               "       kestrel4-data check FILE [--kind KIND]\n"
               "       kestrel4-data kinds\n"
               "The kind is taken from the file name (System.dat, Stage.stg4_001, ...) unless --kind gives it.\n");
  return 2;
}

// Binary mode keeps CR LF pairs as they are. An empty file counts as read: copying nothing sets
// the fail bit on `ss`, not on `in`, so the result is true with `out` empty.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

// Written next to the destination first and renamed over it, so a failure never
// leaves a half-written file in place of a good one.
bool WriteFile(const std::string& path, const std::string& bytes) {
  return k4::ReplaceFileDurably(path, path + ".k4tmp", bytes);
}

// An explicit kind wins over the file name. The result can still be empty, which the caller must
// test before using it.
std::string ResolveKind(const std::string& given, const std::string& path) {
  if (!given.empty()) return given;
  return KindFromFileName(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::string input, output, kind;
  // An option that needs a value but stands last, as in `dump System.dat -o`, fails the `i + 1 <
  // argc` test and ends in the unknown option branch. `--kind=stage` is cut after its 7 leading
  // characters, leaving "stage".
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-o" || a == "--output") && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--kind" && i + 1 < argc) {
      kind = argv[++i];
    } else if (a.rfind("--kind=", 0) == 0) {
      kind = a.substr(7);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "kestrel4-data: unknown option %s\n", a.c_str());
      return Usage();
    } else if (input.empty()) {
      input = a;
    } else {
      std::fprintf(stderr, "kestrel4-data: more than one input file\n");
      return Usage();
    }
  }
  // An empty kind passes, since it means that the kind is to be found later from the document or a
  // file name.
  if (!kind.empty() && !IsKnownKind(kind)) {
    std::fprintf(stderr, "kestrel4-data: unknown kind \"%s\" (see: kestrel4-data kinds)\n", kind.c_str());
    return 2;
  }
  // The tool keeps every byte of the strings; only "check" reads as the player does.
  k4::g_bStripCR = 0;
  k4::g_bKeepDebugFlows = 1;
  k4::g_bKeepFlowNames = 1;  // a dump keeps every byte of the file, names included
  k4::g_dwDataVersion = k4::DATA_VERSION;

  // Handled before the input test because this command takes no file.
  if (command == "kinds") {
    for (const auto& k : Kinds()) std::printf("%-12s %s\n", k.szName, k.szDescription);
    return 0;
  }
  if (input.empty()) return Usage();

  try {
    if (command == "dump" || command == "check") {
      std::string k = ResolveKind(kind, input);
      if (k.empty()) {
        std::fprintf(stderr, "kestrel4-data: cannot tell the kind of %s from its name; give it with --kind\n", input.c_str());
        return 2;
      }
      std::string bytes;
      if (!ReadFile(input, bytes)) {
        std::fprintf(stderr, "kestrel4-data: cannot read %s\n", input.c_str());
        return 2;
      }
      if (command == "check") {
        auto problems = CheckBytes(k, bytes);
        for (const auto& p : problems) std::printf("%s: %s\n", input.c_str(), p.c_str());
        if (problems.empty()) std::printf("%s: %s, no problems\n", input.c_str(), k.c_str());
        // The notes need the JSON document, so the bytes are read a second time. Problems from
        // that reading are collected in `unread` but not printed, and notes leave the exit status
        // alone.
        std::vector<std::string> unread;
        for (const auto& n : BeforeStartNotes(DumpBytes(k, bytes, unread)))
          std::printf("%s: note: %s\n", input.c_str(), n.c_str());
        return problems.empty() ? 0 : 1;
      }
      std::vector<std::string> problems;
      json doc = DumpBytes(k, bytes, problems);
      // Problems go to stderr because stdout may be carrying the JSON itself.
      for (const auto& p : problems)
        std::fprintf(stderr, "kestrel4-data: %s: %s (the dump shows what the player reads)\n", input.c_str(), p.c_str());
      std::string text = PrettyJson(doc);
      if (output.empty() || output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
      } else if (!WriteFile(output, text)) {
        std::fprintf(stderr, "kestrel4-data: cannot write %s\n", output.c_str());
        return 2;
      }
      // Status 1 still means that the dump was written in full; only 2 means there is no usable
      // output.
      return problems.empty() ? 0 : 1;
    }
    if (command == "build") {
      if (output.empty()) {
        std::fprintf(stderr, "kestrel4-data: build needs -o FILE\n");
        return Usage();
      }
      std::string text;
      if (!ReadFile(input, text)) {
        std::fprintf(stderr, "kestrel4-data: cannot read %s\n", input.c_str());
        return 2;
      }
      json doc;
      try {
        doc = json::parse(text, nullptr, true, /*ignore_comments=*/true);
      } catch (const json::parse_error& e) {
        std::fprintf(stderr, "kestrel4-data: %s: not valid JSON: %s\n", input.c_str(), e.what());
        return 2;
      }
      // The document's own kind comes first and must agree with `--kind` if both are present.
      // Failing both, the output name decides, not the input name, since the input is the JSON:
      // `build a.json -o System.dat` looks at "System.dat".
      std::string k = kind;
      if (doc.is_object() && doc.contains("kind")) {
        if (!doc["kind"].is_string()) throw cJsonError("kind: a text is expected");
        std::string docKind = doc["kind"].get<std::string>();
        if (!k.empty() && k != docKind) {
          std::fprintf(stderr, "kestrel4-data: --kind %s but the document says \"%s\"\n", k.c_str(), docKind.c_str());
          return 2;
        }
        k = docKind;
      }
      if (k.empty()) k = KindFromFileName(output);
      // A kind taken from the document has not passed the earlier test of `--kind`, so it is
      // tested here.
      if (k.empty() || !IsKnownKind(k)) {
        std::fprintf(stderr, "kestrel4-data: %s: the document names no known kind; give it with --kind\n", input.c_str());
        return 2;
      }
      // All bytes are built before the output is touched, so a document that makes this throw
      // leaves an existing file as it was.
      std::string bytes = BuildBytes(k, doc);
      if (!WriteFile(output, bytes)) {
        std::fprintf(stderr, "kestrel4-data: cannot write %s\n", output.c_str());
        return 2;
      }
      for (const auto& n : BeforeStartNotes(doc)) std::fprintf(stderr, "kestrel4-data: %s: note: %s\n", input.c_str(), n.c_str());
      return 0;
    }
  } catch (const cJsonError& e) {
    std::fprintf(stderr, "kestrel4-data: %s: %s\n", input.c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrel4-data: %s: %s\n", input.c_str(), e.what());
    return 2;
  }
  // Each known command has returned by now, so only an unknown command given with an input gets
  // here.
  return Usage();
}
