#include "res/strings.h"

#include "res/translatable.h"

namespace lumiflic::res {

const StringEntry kStringTable[] = {
    {128, "Lumiflic"},
    {57344, "Lumiflic"},
    {57345, N_("Ready")},
    {57632, N_("Erase the selection\nErase")},
    {57633, N_("Erase everything\nErase All")},
    {57634, N_("Copy the selection to the clipboard\nCopy")},
    {57635, N_("Cut the selection to the clipboard\nCut")},
    {57636, N_("Find the given text\nFind")},
    {57637, N_("Paste the clipboard\nPaste")},
    {57640, N_("Repeat the last action\nRepeat")},
    {57641, N_("Replace the given text with other text\nReplace")},
    {57642, N_("Select everything in the file\nSelect All")},
    {57643, N_("Show a dialog that sets the threshold, the picture interval and more")},
    {57644, N_("Redo the last action\nRedo")},
    {57653, N_("Split the active window\nSplit")},
    {57664, N_("Show the program's information, version and copyright.\nAbout")},
    {57665, N_("Quit the application, asking to save files\nExit")},
    {57680, N_("Switch to the next window\nNext Pane")},
    {57681, N_("Switch to the previous window\nPrevious Pane")},
    {59136, N_("EXT")},
    {59137, N_("CAP")},
    {59138, N_("NUM")},
    {59139, N_("SCRL")},
    {59140, N_("OVR")},
    {59141, N_("REC")},
    {61184, N_("Change the window's size")},
    {61185, N_("Change the window's position")},
    {61186, N_("Minimize the window")},
    {61187, N_("Maximize the window")},
    {61188, N_("Switch to the next window")},
    {61189, N_("Switch to the previous window")},
    {61190, N_("Close the active window, asking to save changed files")},
    {61202, N_("Restore the window to its normal size")},
    {61203, N_("Activate the task list")},
};
const size_t kStringTableSize = sizeof kStringTable / sizeof kStringTable[0];

std::string_view LoadResString(uint16_t id) {
  for (size_t i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) return kStringTable[i].text;
  }
  return {};
}

}  // namespace lumiflic::res
