// Writes one GNOME video effect file (<dir>/lumiflic_<effect>.effect) per plugin, from
// the plugins' own table, so that names and texts are never kept twice.
#include <cstdio>
#include <string>
#include <vector>

#include "frei0r/plugin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::vector<const lumiflic::frei0r::PluginInfo*> plugins;
  for (const auto& plugin : lumiflic::frei0r::Plugins()) plugins.push_back(&plugin);
  plugins.push_back(&lumiflic::frei0r::BackgroundPlugin());
  for (const auto* p : plugins) {
    const auto& plugin = *p;
    // GStreamer names the element after the frei0r name, '_' turned into '-'.
    std::string element = std::string("frei0r-filter-") + plugin.name;
    for (char& c : element) {
      if (c == '_') c = '-';
    }
    const std::string path = std::string(argv[1]) + "/" + plugin.name + ".effect";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    std::fprintf(f, "[Effect]\nName=Lumiflic %s\nComment=%s\nPipelineDescription=%s\n",
                 plugin.title, plugin.explanation, element.c_str());
    if (std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
