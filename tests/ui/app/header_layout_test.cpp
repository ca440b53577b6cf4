#include "ui/app/header_layout.h"

#include <gtest/gtest.h>

namespace lumiflic {
namespace {

// The header row of a 320-pixel picture (client 318) and of a wide one: every text that
// shows is whole and clear of the others.
TEST(HeaderLayout, EachTextWholeOrNotAtAll) {
  struct Case {
    const char* what;
    int32_t client, name, hintX, hint, mark, notice;
    bool name_, hint_, mark_, notice_;
  } cases[] = {
      {"name and hint alone", 318, 60, 80, 150, 0, 0, true, true, false, false},
      {"a hint too long for the row", 318, 60, 80, 260, 0, 0, true, false, false, false},
      {"the notice takes the hint's place", 318, 60, 80, 150, 0, 200, true, false, false, true},
      {"a long notice takes the name's too", 318, 60, 80, 150, 0, 270, false, false, false, true},
      {"the mark beside the hint", 318, 60, 80, 120, 70, 0, true, true, true, false},
      {"mark and notice together", 640, 60, 80, 150, 70, 200, true, true, true, true},
      {"a notice too wide beside the mark", 318, 60, 80, 150, 70, 250, false, false, false, true},
      {"wider than the row", 200, 60, 80, 150, 0, 260, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeaderLayout l = LayOutHeader(c.client, c.name, c.hintX, c.hint, c.mark, c.notice);
    EXPECT_EQ(l.showName, c.name_);
    EXPECT_EQ(l.showHint, c.hint_);
    EXPECT_EQ(l.showMark, c.mark_);
    EXPECT_EQ(l.showNotice, c.notice_);
    // Left to right without overlap: name, hint, mark, notice.
    int32_t end = 0;
    if (l.showName) end = 5 + c.name;
    if (l.showHint) {
      EXPECT_GT(l.hintX, end);
      end = l.hintX + c.hint;
    }
    if (l.showMark) {
      EXPECT_GT(l.markX, end);
      end = l.markX + c.mark;
    }
    if (l.showNotice) {
      EXPECT_GT(l.noticeX, end);
      end = l.noticeX + c.notice;
    }
    if (c.notice < c.client - 10) {
      EXPECT_LE(end, c.client) << "inside the row";
    }
  }
}

}  // namespace
}  // namespace lumiflic
