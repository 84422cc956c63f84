// The window while a command waits on the server: it keeps painting and running its timers, with
// its controls disabled and the busy cursor, and its progress bar never claims a step is done
// before it is.

#include <gmock/gmock.h>

#include <QCursor>
#include <QProgressBar>
#include <QTimer>
#include <functional>

#include "tests/manager/manager_fixture.h"
#include "tests/support/sample_library.h"

namespace shelvex::manager {
namespace {

// Counts the paints of a widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == widget_ && event->type() == QEvent::Paint) ++paints;
    return false;
  }

 private:
  QWidget* widget_;
};

using BusyCommands = ManagerTest;

TEST_F(BusyCommands, TheWindowKeepsPaintingWhileACommandWaitsOnAHangingServer) {
  // Every request is answered after a second.
  HostedAccount server({}, {"--hang", "1"});
  WriteOptions(kServerOptions);
  Show();
  const struct {
    const char* button;
    const char* label;
  } commands[] = {{"BitBtn12", "Server Status"},
                  {"BitBtn8", "Start Server"},
                  {"BitBtn11", "Upload Options Now"}};
  for (const auto& [button, label] : commands) {
    SCOPED_TRACE(label);
    prompter_ = FakePrompter();
    PaintCounter counter(form_.get());
    int ticks = 0;
    bool disabled_with_busy_cursor = true;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      const QCursor* cursor = QApplication::overrideCursor();
      disabled_with_busy_cursor = disabled_with_busy_cursor && !form_->isEnabled() &&
                                  cursor != nullptr && cursor->shape() == Qt::WaitCursor;
      form_->update();
    });
    // Started from within the click, as the command begins.
    QTimer::singleShot(0, &ticker, qOverload<>(&QTimer::start));
    Click(button);
    ticker.stop();

    EXPECT_GE(ticks, 10) << "the window's events went on while the command waited";
    EXPECT_GE(counter.paints, 5) << "and it painted";
    EXPECT_TRUE(disabled_with_busy_cursor);
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(StatusText(), "Options Upload Completed Successfully.");
}

// From the first table to the server's answer the bar shows how far the step at hand is, moving
// without end once a step's last piece is in (here while the server takes a second to answer the
// upload); afterwards it is gone.
TEST_F(BusyCommands, TheProgressBarFollowsTheWholeRunAndNeverShowsAFinishedStepEarly) {
  HostedAccount server({}, {"--hang", "1"});
  shelvex::test_support::WriteSampleLibrary(home_ / "data");
  WriteOptions(kServerOptions);
  Show();
  QProgressBar* bar = Find<QProgressBar>("ProgressBar1");
  bool full_while_running = false;
  bool seen_waiting_for_the_answer = false;
  QTimer sampler;
  sampler.setInterval(5);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (!bar->isVisible()) return;
    full_while_running =
        full_while_running || (bar->maximum() > 0 && bar->value() >= bar->maximum());
    seen_waiting_for_the_answer =
        seen_waiting_for_the_answer || (bar->format().endsWith(" sent") && bar->maximum() == 0);
  });
  sampler.start();
  Click("BitBtn3");
  QTRY_VERIFY_WITH_TIMEOUT(!form_->UploadRunning(), 60000);
  sampler.stop();

  EXPECT_EQ(StatusText(), "Upload Completed Successfully.");
  EXPECT_FALSE(full_while_running);
  EXPECT_TRUE(seen_waiting_for_the_answer);
  EXPECT_FALSE(bar->isVisible());
}

// The engine's text stays the system's own; why it failed is the status bar's tooltip.
TEST_F(BusyCommands, AFailuresCauseIsTheStatusBarsTooltip) {
  WriteOptions(kServerOptions);
  ::setenv("SHELVEX_SERVER_PORT", "1", 1);
  Show();
  Click("BitBtn11");
  EXPECT_EQ(StatusText(), "ERROR! Could not create a zip file.");
  EXPECT_THAT(form_->StatusPanel->toolTip().toStdString(), ::testing::HasSubstr("xml.zip"));
  shelvex::test_support::WriteSampleLibrary(home_ / "data");
  Click("BitBtn3");
  QTRY_VERIFY_WITH_TIMEOUT(!form_->UploadRunning(), 60000);
  EXPECT_EQ(StatusText(), "Upload Failed! ");
  EXPECT_EQ(form_->StatusPanel->toolTip(), "connection refused by 127.0.0.1 port 1");
  Click("BitBtn12");
  EXPECT_THAT(prompter_.MessageTexts(),
              testing::ElementsAre("ERROR! Library Server could not be contacted!\r"
                                   "Check if your Internet connection is working."));
  EXPECT_EQ(form_->StatusPanel->toolTip(), "connection refused by 127.0.0.1 port 1");
}

}  // namespace
}  // namespace shelvex::manager
