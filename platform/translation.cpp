#include "platform/translation.h"

#include <list>
#include <map>
#include <mutex>

namespace {

std::mutex g_translationMutex;
TextLookup g_lookup = nullptr;
// The translations found so far, by their English text, one table per lookup installed. A
// table is never emptied or dropped, so a text handed out stays where it is.
std::list<std::map<std::string, std::string>> g_found(1);

}  // namespace

void SetTextLookup(TextLookup lookup) {
  std::lock_guard lock(g_translationMutex);
  g_lookup = lookup;
  g_found.emplace_back();
}

const char* Translate(const char* english) {
  if (english == nullptr) {
    return "";
  }
  std::lock_guard lock(g_translationMutex);
  if (g_lookup == nullptr || english[0] == '\0') {
    return english;
  }
  std::map<std::string, std::string>& found = g_found.back();
  if (const auto known = found.find(english); known != found.end()) {
    return known->second.c_str();
  }
  // Only translations are kept: a text the catalog does not hold (a filled-in format, a
  // device's own words) is looked up again each time, and nothing grows with it.
  std::string translated;
  if (!g_lookup(english, translated) || translated == english) {
    return english;
  }
  return found.emplace(english, std::move(translated)).first->second.c_str();
}
