/*
 * Builds the main window and its view, and brings the certificate catalogue onto the page.
 * OnCreate may start the catalogue's look-ups on the window's worker, using a separate
 * TCertManager held in m_loading. When the worker ends it sets m_loadingDone, but it fills the
 * page only if m_showWanted is already set. OnLoadCatalogue or FinishLoadingCatalogue sets
 * m_showWanted, so the catalogue appears whichever of the two finishes first. ShowLoadedCatalogue
 * moves the worker's results into m_certManager and clears m_loading. Each full load ends by
 * reporting an unreadable store and any journal notes.
 */
#include "app/main_frame.h"

#include "app/corvane_view.h"
#include "app/entry_number.h"
#include "app/messages.h"
#include "crypto/conversions.h"
#include "page/html_ext.h"
#include "platform/browser_host.h"
#include "platform/cert_store.h"
#include "platform/frame_window.h"
#include "platform/html_document.h"
#include "res/string_table.h"

namespace {

// The window title: the first line-feed separated field of the frame's resource string.
std::u16string FrameTitle() {
  const std::u16string frameString = LoadResourceString(strings::kFrameTitle);
  // When there is no line feed, find returns npos and the whole string is the title; "Title\nRest"
  // gives "Title".
  return frameString.substr(0, frameString.find(u'\n'));
}

}  // namespace

CMainFrame::CMainFrame() : m_pView(std::make_unique<CCorvaneView>()) {}

CMainFrame::~CMainFrame() {
  // The main-window pointer is cleared only if it still names this frame.
  if (GetMainWindow() == this) {
    SetMainWindow(nullptr);
  }
}

bool CMainFrame::LoadFrame(platform::WindowSystem& windows) {
  // On failure the view is released first, then the window it was created in.
  if (OnCreate(windows) != 0) {
    m_pView.reset();
    m_window.reset();
    return false;
  }
  m_window->SetTitle(FrameTitle());
  m_pView->OnInitialUpdate();
  return true;
}

bool CMainFrame::StartLoadingCatalogue() {
  // The object is shared with the worker's lambda, so it stays alive however long the look-ups
  // run, and m_certManager stays empty until the catalogue is shown.
  auto loading = std::make_shared<TCertManager>();
  const bool started = m_window->RunInBackground([loading] { loading->LoadCatalogue(); },
                                                 [this] {
                                                   m_loadingDone = true;
                                                   // Without a request, the finished catalogue waits in
                                                   // m_loading until OnLoadCatalogue or
                                                   // FinishLoadingCatalogue asks for it.
                                                   if (m_showWanted) {
                                                     ShowLoadedCatalogue();
                                                   }
                                                 });
  // m_loading stays null when nothing was started, which makes ShowLoadedCatalogue a no-op.
  if (started) {
    m_loading = std::move(loading);
  }
  return started;
}

void CMainFrame::FinishLoadingCatalogue() {
  // Without a background load or a window there is nothing to wait for. m_showWanted is set before
  // the wait so that the worker's completion shows its catalogue.
  if (m_loadingInBackground && m_window) {
    m_showWanted = true;
    m_window->FinishBackgroundWork();
  }
}

void CMainFrame::ShowLoadedCatalogue() {
  // A second call after the catalogue is shown finds m_loading reset and does nothing.
  if (!m_loading) {
    return;
  }
  m_loadingInBackground = false;
  m_certManager.groups = std::move(m_loading->groups);
  m_certManager.storeError = m_loading->storeError;
  m_certManager.storeErrorDatabase = std::move(m_loading->storeErrorDatabase);
  m_certManager.loaded = m_loading->loaded;
  m_certManager.journalNotes = std::move(m_loading->journalNotes);
  m_loading.reset();
  if (CCorvaneView* view = GetActiveView()) {
    // Filled where it stands, so the "Loading" note gives way to the tables with no blank
    // page between; a page that is not the main one (or none yet) is loaded afresh.
    platform::BrowserHost* host = view->GetHost();
    platform::HtmlDocument* document = host != nullptr ? host->GetHtmlDocument() : nullptr;
    if (document != nullptr && view->PopulateIfMainPage()) {
      document->SetClassName(kTemplateRootId, u"");
    } else {
      view->NavigateToMainPage();
    }
  }
  ReportUnreadableStore();
  ReportJournalNotes();
}

int CMainFrame::OnCreate(platform::WindowSystem& windows) {
  m_window = windows.CreateFrameWindow();
  // The look-ups run while the browser control, the window and its first page come up.
  m_loadingInBackground = m_window && StartLoadingCatalogue();
  if (!m_window || !m_pView || !m_pView->Create(*m_window)) {
    return -1;
  }
  m_window->SetAppIcon();
  m_viewActive = true;

  // One eighth of the desktop stays free on the left, two on the right, one above and below.
  const platform::WindowRect desktop = m_window->DesktopRect();
  platform::WindowRect placed = platform::PlaceByDesktop(desktop.width, desktop.height);
  // The placement is relative to the desktop, so its origin is added; a desktop at x 1920 with an
  // offset of 240 gives 2160.
  placed.x += desktop.x;
  placed.y += desktop.y;
  m_window->SetPosition(placed);
  return 0;
}

CCorvaneView* CMainFrame::GetActiveView() const {
  return m_viewActive ? m_pView.get() : nullptr;
}

int CMainFrame::OnLoadCatalogue() {
  if (m_loadingInBackground) {
    m_showWanted = true;
    // If the worker is not done yet, its completion shows the catalogue, because m_showWanted is
    // now set.
    if (m_loadingDone) {
      ShowLoadedCatalogue();
    }
    return 0;
  }
  m_certManager.LoadCatalogue();
  if (CCorvaneView* view = GetActiveView()) {
    view->NavigateToMainPage();
  }
  ReportUnreadableStore();
  ReportJournalNotes();
  return 0;
}

void CMainFrame::ReloadCatalogue() {
  // The start-up look-ups are finished first, so the reload never runs beside them.
  FinishLoadingCatalogue();
  m_certManager.ReloadCatalogue();
  if (CCorvaneView* view = GetActiveView()) {
    view->NavigateToMainPage();
  }
  ReportUnreadableStore();
  ReportJournalNotes();
}

void CMainFrame::ReportUnreadableStore() const {
  // A zero error means every store was read.
  if (m_certManager.storeError == 0) {
    return;
  }
  std::u16string message =
      FormatResourceString(strings::kCannotReadDatabase, m_certManager.storeErrorDatabase);
  const std::u16string detail = ErrorCodeText(m_certManager.storeError);
  // The reason follows after a blank line only when it has text.
  if (!detail.empty()) {
    message += u"\n\n";
    message += detail;
  }
  ShowError(message);
}

void CMainFrame::ReportJournalNotes() const {
  for (const platform::JournalNote& note : m_certManager.journalNotes) {
    const std::u16string folder = ToWide(note.folder);
    switch (note.outcome) {
      case platform::JournalOutcome::kSetAside:
        // A journal that could not be renamed keeps its name.
        ShowError(FormatResourceString(
            strings::kJournalSetAside, folder,
            ToWide(note.setAsideAs.empty() ? "corvane-change.journal" : note.setAsideAs),
            ToWide(note.reason)));
        break;
      case platform::JournalOutcome::kWaitsForPassword:
        ShowError(FormatResourceString(strings::kJournalWaitsForPassword, folder));
        break;
      case platform::JournalOutcome::kLeftToOwner:
        ShowError(FormatResourceString(strings::kJournalLeftToOwner, folder));
        break;
    }
  }
}

const CertEntry* CMainFrame::FindCommandEntry(const std::u16string& entryNumber,
                                              std::int32_t& flags) const {
  std::int32_t position = 0;
  // On success this fills flags and position; on failure there is no entry to look up.
  if (!ParseEntryNumber(entryNumber, flags, position)) {
    return nullptr;
  }
  return m_certManager.FindEntry(flags, static_cast<std::uint32_t>(position));
}
