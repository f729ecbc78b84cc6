/*
 * Checks how a page is fitted to paper and how the print command hands a file to the platform's
 * printer. The command checks its arguments and that the path exists, then runs the installed
 * printer on the main thread; the printer reports through a callback, and that report becomes the
 * command's answer, at once or later. An installed printer outlives the call, so the fixture
 * removes it after each test.
 */
#include "src/commands/print/print.hpp"

#include <gtest/gtest.h>

#include "src/lib/commands.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::print {
namespace {
using velun::json;

TEST(PagePlacement, ShrinksOversizedPagesTurnsAcrossOrientationsAndNeverEnlarges) {
  struct Case {
    std::string name;
    double page_w, page_h, area_w, area_h;
    bool rotated;
    double scale, width, height;
  };
  // A page turns when one of page and paper is wider than tall and the other taller than wide, and
  // the scale is then the smaller of the two ratios, capped at 1. For 1600 by 1000 on 500 by 800:
  // turned to 1000 by 1600, both ratios are 0.5, giving 500 by 800.
  const std::vector<Case> cases = {
      {"small portrait stays", 200, 300, 500, 800, false, 1, 200, 300},
      {"oversized portrait shrinks", 1000, 1600, 500, 800, false, 0.5, 500, 800},
      {"wide page shrinks by its width", 1000, 1200, 500, 800, false, 0.5, 500, 600},
      {"landscape on portrait paper turns", 600, 300, 500, 800, true, 1, 300, 600},
      {"oversized landscape turns and shrinks", 1600, 1000, 500, 800, true, 0.5, 500, 800},
      {"portrait on landscape paper turns", 300, 600, 800, 500, true, 1, 600, 300},
      {"square page never turns", 400, 400, 500, 800, false, 1, 400, 400},
      {"square paper never turns a page", 600, 300, 500, 500, false, 500.0 / 600, 500, 250},
  };
  for (const auto& c : cases) {
    const auto p = place_page(c.page_w, c.page_h, c.area_w, c.area_h);
    EXPECT_EQ(p.rotated, c.rotated) << c.name;
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.name;
    EXPECT_DOUBLE_EQ(p.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(p.height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(p.x, (c.area_w - c.width) / 2) << c.name;  // centred
    EXPECT_DOUBLE_EQ(p.y, (c.area_h - c.height) / 2) << c.name;
  }
}

class PrintCommand : public testing::Scratch {
 protected:
  void TearDown() override {
    // Some tests install printers that refer to their own local variables, which are gone once the
    // test body ends.
    set_native_printer({});
    Scratch::TearDown();
  }
  velun::Reply call(json args) { return shell.call("print_pdf_file_native", std::move(args)); }
  testing::ShellCommands shell;
};

TEST_F(PrintCommand, ChecksTheFileThenPrintsOnTheMainThreadWithTheTitleAsGiven) {
  const auto pdf = write("doc.pdf", "%PDF-1.4");
  std::vector<PrintJob> jobs;
  bool on_main = false;
  set_native_printer([&](const PrintJob& job, PrintDone done) {
    on_main = shell.backend.on_main_thread();
    jobs.push_back(job);
    done(std::nullopt);
  });
  struct Case {
    json args;
    std::string answer;  // the channel's answer, or "error: ..."
    // The outer optional says whether a job is expected; the inner one is the title itself, where
    // an absent or null title differs from an empty one.
    std::optional<std::optional<std::string>> title;  // the job's title; none: not printed
  };
  const std::vector<Case> cases = {
      {{{"filePath", pdf}}, "null", std::optional<std::string>()},
      {{{"filePath", pdf}, {"title", nullptr}}, "null", std::optional<std::string>()},
      {{{"filePath", pdf}, {"title", ""}}, "null", std::optional<std::string>("")},
      {{{"filePath", pdf}, {"title", "Quarterly report"}}, "null", std::optional<std::string>("Quarterly report")},
      {{{"filePath", at("missing.pdf")}}, "error: Print file does not exist: " + at("missing.pdf"), std::nullopt},
      {{{"filePath", at("")}}, "null", std::optional<std::string>()},  // a folder passes the check
      {{{"title", "x"}}, "error: invalid args `filePath` for command `print_pdf_file_native`: command "
                         "print_pdf_file_native missing required key filePath", std::nullopt},
      {{{"filePath", pdf}, {"title", 5}}, "error: invalid args `title` for command `print_pdf_file_native`: "
                                          "invalid type: integer `5`, expected a string", std::nullopt},
  };
  for (const auto& c : cases) {
    jobs.clear();
    auto r = call(c.args);
    EXPECT_EQ(r.is_error() ? "error: " + r.message() : r.value_text(), c.answer) << c.args.dump();
    // The count is checked before jobs[0] is read, and shows that a refused call did not reach the
    // printer.
    ASSERT_EQ(jobs.size(), c.title ? 1u : 0u) << c.args.dump();
    if (c.title) {
      EXPECT_EQ(jobs[0].title, *c.title) << c.args.dump();
    }
  }
  EXPECT_TRUE(on_main);
}

TEST_F(PrintCommand, ThePlatformsFailureIsTheAnswer) {
  const auto pdf = write("doc.pdf", "not a pdf");
  // No printer is installed yet at this point, and the command answers that with an error text of
  // its own.
  EXPECT_EQ(call({{"filePath", pdf}}).message(), "Native printing is not available on this system");
  set_native_printer([](const PrintJob& job, PrintDone done) { done("Failed to load PDF for printing: " + job.file_path); });
  EXPECT_EQ(call({{"filePath", pdf}}).message(), "Failed to load PDF for printing: " + pdf);
}

// The dialog's answer comes later, from the main loop: the call waits for it without holding
// the loop, which goes on serving other calls meanwhile.
TEST_F(PrintCommand, TheAnswerWaitsForTheDialogWithoutHoldingTheLoop) {
  const auto pdf = write("doc.pdf", "%PDF-1.4");
  PrintDone pending;
  // Keeping the callback instead of calling it stands in for a dialog that is still open.
  set_native_printer([&](const PrintJob&, PrintDone done) { pending = std::move(done); });
  std::optional<velun::Reply> answer;
  velun::Invocation inv;
  inv.command = "print_pdf_file_native";
  inv.args = {{"filePath", pdf}};
  inv.window_label = "main";
  inv.page_url = "velun://localhost/";
  // Invoked directly, because the helper used elsewhere returns the reply and so would have to
  // wait for it. The reply is posted to the main loop, so answer is changed and read on one
  // thread.
  shell.rt->invoke(std::move(inv), [&](velun::Reply r) { shell.backend.post_to_main([&, r] { answer = r; }); });
  ASSERT_TRUE(shell.backend.pump_until([&] { return static_cast<bool>(pending); }));
  EXPECT_EQ(shell.call("get_opened_files").value_text(), "[]") << "the loop is free while the dialog shows";
  EXPECT_FALSE(answer);
  // Calling the kept callback with an error text completes the call, which until now had no
  // answer.
  pending("The print operation failed");
  ASSERT_TRUE(shell.backend.pump_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->message(), "The print operation failed");
}

}  // namespace
}  // namespace ludrin::print
