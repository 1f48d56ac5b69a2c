/*
 * Adapts a GTK top-level window to the program's FrameWindow interface, and counts open windows so
 * that the GTK main loop ends when the last one closes. A task given to PostAfterShown waits for
 * the window's first draw and, once a browser host exists, for the first page drawn after a
 * finished load or for a timeout; SchedulePostedTask checks these flags each time one changes and
 * queues one idle source. Background work runs on one std::thread and reports back to the main
 * loop through a shared BackgroundJob, which EndBackgroundWork detaches so that a late report does
 * nothing. The destroy signal sets closed_, drops pending sources and reports the close exactly
 * once.
 */
#include "platform/linux/gui/gtk_frame_window.h"

#include <array>
#include <cstdio>

#include "platform/linux/gui/gui_text.h"
#include "platform/linux/gui/res_scheme.h"
#include "platform/linux/gui/webkit_browser_host.h"

namespace platform {
namespace {

// SetAppIcon loads these in this order; a size that is missing or fails to decode is skipped
// rather than failing the whole icon list.
constexpr std::array<const char*, 3> kIconResources{"corvane-16.png", "corvane-32.png",
                                                    "corvane-48.png"};

// How long after the window's first picture the posted task waits at most for the first page.
constexpr guint kPageWaitMilliseconds = 3000;

// Resolves once the page has been rendered with what it holds now: the next frame has been
// painted when a task queued from its animation callback runs.
constexpr char kAfterNextFrame[] =
    "await new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));"
    "return true;";

// Returns an empty reference when the resource is absent or empty, or when the loader rejects it.
// The pixbuf belongs to the loader, so Retain takes a reference of our own before the loader is
// released.
glib::GObjectRef<GdkPixbuf> LoadIcon(const char* name) {
  const auto bytes = LookupPageResource(name);
  if (!bytes || bytes->empty()) {
    return {};
  }
  auto loader = glib::GObjectRef<GdkPixbufLoader>::Adopt(gdk_pixbuf_loader_new());
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), nullptr) != FALSE;
  // Close runs even after a failed write, so the loader is always finished before its reference
  // goes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  if (!written || !closed) {
    return {};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return pixbuf != nullptr ? glib::GObjectRef<GdkPixbuf>::Retain(pixbuf)
                           : glib::GObjectRef<GdkPixbuf>();
}

}  // namespace

GtkFrameWindow::GtkFrameWindow(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {
  // GTK owns a new top-level window; this reference keeps the object until we are done with it.
  window_ = glib::GObjectRef<GtkWindow>::Adopt(
      GTK_WINDOW(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  // Both handlers receive the raw this pointer; the destructor disconnects them before the object
  // is gone.
  destroySignal_ = {window_.get(),
                    g_signal_connect(window_.get(), "destroy", G_CALLBACK(OnDestroy), this)};
  // Connected after GTK's own handlers, so the first call follows a real paint; OnDrawn returns
  // FALSE and never stops further drawing.
  drawSignal_ = {window_.get(),
                 g_signal_connect_after(window_.get(), "draw", G_CALLBACK(OnDrawn), this)};
}

// Joins the worker and detaches its job without running done, then removes every source and check
// that points at this object. The window is destroyed before destroySignal_ is disconnected, so
// OnDestroy still runs and reports the close.
GtkFrameWindow::~GtkFrameWindow() {
  EndBackgroundWork(false);
  postedSource_.Remove();
  pageWait_.Remove();
  pageLoadSignal_.Disconnect();
  if (pageCheck_) {
    // Its completion, still to come, then leaves this object alone.
    g_cancellable_cancel(pageCheck_.get());
  }
  drawSignal_.Disconnect();
  if (!closed_) {
    // Destroying the window here still reports it closed, so the window system's count stays
    // right.
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }
  destroySignal_.Disconnect();
}

void GtkFrameWindow::SetTitle(const std::u16string& title) {
  gtk_window_set_title(window_.get(), gui::ToGtkText(title).c_str());
}

void GtkFrameWindow::SetAppIcon() {
  // The list only borrows the pixbufs; icons keeps each one referenced until
  // gtk_window_set_icon_list has taken its own.
  std::array<glib::GObjectRef<GdkPixbuf>, kIconResources.size()> icons;
  glib::ListPtr list;
  for (std::size_t i = 0; i < kIconResources.size(); ++i) {
    icons[i] = LoadIcon(kIconResources[i]);
    if (icons[i]) {
      // g_list_append can return a new head, for instance on the first append to an empty list, so
      // ownership passes through release and reset.
      list.reset(g_list_append(list.release(), icons[i].get()));
    }
  }
  if (list) {
    gtk_window_set_icon_list(window_.get(), list.get());
  }
}

WindowRect GtkFrameWindow::DesktopRect() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // With no primary monitor set, the first monitor is used; with no monitors at all, an empty
  // rectangle is returned.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return {};
  }
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  return {geometry.x, geometry.y, geometry.width, geometry.height};
}

void GtkFrameWindow::SetPosition(const WindowRect& rect) {
  gtk_window_move(window_.get(), rect.x, rect.y);
  // A zero or negative size only moves the window and keeps its current size.
  if (rect.width > 0 && rect.height > 0) {
    gtk_window_set_default_size(window_.get(), rect.width, rect.height);
    gtk_window_resize(window_.get(), rect.width, rect.height);
  }
}

std::unique_ptr<BrowserHost> GtkFrameWindow::CreateBrowserHost() {
  // A GtkBin holds a single child, so a window gets at most one host, and none once it is closed.
  if (closed_ || gtk_bin_get_child(GTK_BIN(window_.get())) != nullptr) {
    return nullptr;
  }
  auto host = std::make_unique<WebKitBrowserHost>(GTK_CONTAINER(window_.get()));
  // Once pageView_ is set, SchedulePostedTask also waits for the page.
  pageView_ = glib::GObjectRef<WebKitWebView>::Retain(host->WebView());
  // After the host's own handler, which has the page filled.
  pageLoadSignal_ = {pageView_.get(), g_signal_connect_after(pageView_.get(), "load-changed",
                                                             G_CALLBACK(OnPageLoadChanged), this)};
  return host;
}

void GtkFrameWindow::ShowAndPaint() {
  if (!closed_) {
    gtk_widget_show(GTK_WIDGET(window_.get()));
  }
}

void GtkFrameWindow::PostAfterShown(std::function<void()> task) {
  // A newer task replaces one that has not run yet, and any source already queued is dropped so
  // that the new task is scheduled afresh.
  postedTask_ = std::move(task);
  postedSource_.Remove();
  SchedulePostedTask();
}

void GtkFrameWindow::SchedulePostedTask() {
  const bool pageReady = !pageView_ || pageShown_;
  // Active() keeps a single idle source at a time. A call made before the first draw does nothing;
  // OnDrawn calls this again.
  if (postedTask_ && drawn_ && pageReady && !postedSource_.Active() && !closed_) {
    postedSource_ = glib::SourceHandle(g_idle_add(RunPostedTask, this));
  }
}

void GtkFrameWindow::PageShown() {
  // Both OnPageDrawn and the timeout lead here; whichever comes second is ignored.
  if (pageShown_) {
    return;
  }
  pageShown_ = true;
  pageWait_.Remove();
  pageLoadSignal_.Disconnect();
  SchedulePostedTask();
}

void GtkFrameWindow::OnPageLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkFrameWindow*>(self);
  // Only a finished load starts a check, only one check runs at a time, and loads after the page
  // has been shown are ignored.
  if (event != WEBKIT_LOAD_FINISHED || window->pageShown_ || window->pageCheck_) {
    return;
  }
  window->pageCheck_ = glib::GObjectRef<GCancellable>::Adopt(g_cancellable_new());
  // The -1 length tells WebKit that the script text ends at its terminating NUL. The cancellable
  // lets the destructor stop the callback from touching this object.
  webkit_web_view_call_async_javascript_function(view, kAfterNextFrame, -1, nullptr, nullptr,
                                                 nullptr, window->pageCheck_.get(), OnPageDrawn,
                                                 window);
}

void GtkFrameWindow::OnPageDrawn(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const glib::ErrorPtr failure(error);
  if (value != nullptr) {
    g_object_unref(value);
  }
  // Only the destructor cancels, so self may already be freed and must not be used.
  if (failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return;  // the window is gone
  }
  // A page whose script failed has been drawn as far as it goes: nothing more to wait for.
  auto* window = static_cast<GtkFrameWindow*>(self);
  window->pageCheck_ = {};
  window->PageShown();
}

gboolean GtkFrameWindow::OnPageWaitOver(gpointer self) {
  auto* window = static_cast<GtkFrameWindow*>(self);
  // Forget rather than Remove, because returning G_SOURCE_REMOVE already ends this source.
  window->pageWait_.Forget();
  window->PageShown();
  return G_SOURCE_REMOVE;
}

gboolean GtkFrameWindow::RunPostedTask(gpointer self) {
  auto* window = static_cast<GtkFrameWindow*>(self);
  window->postedSource_.Forget();
  // The task is moved out and the member cleared before it runs, so a PostAfterShown call made
  // from inside the task stores a new task instead of replacing the function that is running.
  std::function<void()> task = std::move(window->postedTask_);
  window->postedTask_ = nullptr;
  if (task) {
    try {
      task();
    } catch (...) {
      std::fprintf(stderr, "corvane: start-up step failed (out of memory?)\n");
    }
  }
  return G_SOURCE_REMOVE;
}

bool GtkFrameWindow::RunInBackground(std::function<void()> work, std::function<void()> done) {
  // Only one job at a time: a previous worker is joined, and its done is dropped without running.
  EndBackgroundWork(false);
  auto job = std::make_shared<BackgroundJob>();
  job->done = std::move(done);
  job->window = this;
  // The main loop's reference, handed over by the worker with its request.
  auto* request = new std::shared_ptr<BackgroundJob>(job);
  try {
    backgroundThread_ = std::thread([work = std::move(work), request] {
      try {
        work();
      } catch (...) {
        std::fprintf(stderr, "corvane: background work failed (out of memory?)\n");
      }
      // Queued from the worker thread, the idle source runs on the main thread's default main
      // context.
      g_idle_add_full(G_PRIORITY_DEFAULT, OnBackgroundDone, request, [](gpointer data) {
        delete static_cast<std::shared_ptr<BackgroundJob>*>(data);
      });
    });
  } catch (...) {
    // std::thread throws when no thread can be started; nothing has been queued yet, so the
    // request is freed here.
    delete request;
    return false;  // no thread to be had: the caller does the work itself
  }
  backgroundJob_ = std::move(job);
  return true;
}

gboolean GtkFrameWindow::OnBackgroundDone(gpointer data) {
  // The copy keeps the job alive while done runs.
  const std::shared_ptr<BackgroundJob> job = *static_cast<std::shared_ptr<BackgroundJob>*>(data);
  if (job->window != nullptr) {
    job->window->EndBackgroundWork(true);
  }
  return G_SOURCE_REMOVE;
}

void GtkFrameWindow::FinishBackgroundWork() {
  EndBackgroundWork(true);
}

void GtkFrameWindow::EndBackgroundWork(bool runDone) {
  // When the report comes from OnBackgroundDone, the worker has already queued it and only needs
  // to return, so the join is short; from RunInBackground or the destructor, the join waits for
  // the work to finish.
  if (backgroundThread_.joinable()) {
    backgroundThread_.join();
  }
  const std::shared_ptr<BackgroundJob> job = std::move(backgroundJob_);
  backgroundJob_.reset();
  if (!job || job->window == nullptr) {
    return;
  }
  // The main loop's request, still to come, then finds nothing to do.
  job->window = nullptr;
  std::function<void()> done = std::move(job->done);
  // done never runs when runDone is false, as in the destructor and RunInBackground, or after the
  // window has closed.
  if (runDone && done && !closed_) {
    try {
      done();
    } catch (...) {
      std::fprintf(stderr, "corvane: start-up step failed (out of memory?)\n");
    }
  }
}

gboolean GtkFrameWindow::OnDrawn(GtkWidget* /*widget*/, cairo_t* /*cr*/, gpointer self) {
  auto* window = static_cast<GtkFrameWindow*>(self);
  if (!window->drawn_) {
    // The window is on the screen and has been painted once: what was posted may run now, or
    // once its page has been drawn too.
    window->drawn_ = true;
    // The wait starts at the first paint; a page not drawn within 3000 ms is given up on, and the
    // task runs anyway.
    if (window->pageView_ && !window->pageShown_) {
      window->pageWait_ =
          glib::SourceHandle(g_timeout_add(kPageWaitMilliseconds, OnPageWaitOver, window));
    }
    window->SchedulePostedTask();
  }
  return FALSE;
}

void GtkFrameWindow::OnDestroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<GtkFrameWindow*>(self);
  if (window->closed_) {
    return;
  }
  window->closed_ = true;
  // Closing drops queued sources, and closed_ stops SchedulePostedTask from queuing new ones.
  window->postedSource_.Remove();
  window->pageWait_.Remove();
  if (window->onClosed_) {
    window->onClosed_();
  }
}

GtkWindowSystem::~GtkWindowSystem() {
  if (mainWindow_ != nullptr) {
    // The weak pointer has to be removed while this object exists, or a later finalization of the
    // window would write into freed memory.
    g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  }
}

std::unique_ptr<FrameWindow> GtkWindowSystem::CreateFrameWindow() {
  // Each window's close callback updates this system's count, so this system must outlive every
  // window it makes.
  auto window = std::make_unique<GtkFrameWindow>([this] { OnWindowClosed(); });
  ++openWindows_;
  // Only the newest window is tracked, so the weak pointer on the previous one is dropped first.
  if (mainWindow_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  }
  mainWindow_ = window->Widget();
  g_object_add_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  return window;
}

void GtkWindowSystem::RunMessageLoop() {
  // With no window open, nothing could ever quit the loop, so it is not entered.
  if (openWindows_ <= 0) {
    return;
  }
  loopRunning_ = true;
  gtk_main();
  loopRunning_ = false;
}

void GtkWindowSystem::OnWindowClosed() {
  --openWindows_;
  // gtk_main_quit is called only while gtk_main is running; a close before the loop starts only
  // lowers the count.
  if (openWindows_ <= 0 && loopRunning_ && gtk_main_level() > 0) {
    gtk_main_quit();
  }
}

}  // namespace platform
