#include "manager/internal/off_thread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <thread>

namespace shelvex::manager::internal {

void RunOffThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    // The top of the thread: whatever ends the work goes back to the window's thread.
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued behind everything the work sent to the window, so the loop sees all of it first.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace shelvex::manager::internal
