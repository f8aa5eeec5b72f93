/*
 * A web pane that only ever loads http, https or about:blank. BrowserPage checks each navigation
 * through CBrowserView::allowed and emits the owner's beforeNavigate for main-frame navigations;
 * requests for new windows come back to the same page. An injected script retargets links to the
 * pane and swallows script errors. The constructor wires these together, emits documentComplete
 * after each load other than about:blank, and starts on about:blank.
 */
#include "CBrowserView.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// The pane's page: filters navigations by scheme, turns requests for new windows into
// navigations of the pane itself and keeps script messages to itself.
class BrowserPage : public QWebEnginePage {
public:
    // The owner is the pane whose signal is emitted; the parent is the view that holds the page.
    BrowserPage(CBrowserView* owner, QObject* parent) : QWebEnginePage(parent), m_owner(owner) {}

protected:
    // A refused URL never loads. Subframe navigations are checked too but are not announced.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!CBrowserView::allowed(url))
            return false;
        if (isMainFrame)
            emit m_owner->beforeNavigate(url.toString());
        return true;
    }
    // Returning this page makes a new-window request load in place, in the pane.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    void javaScriptAlert(const QUrl&, const QString&) override {}

private:
    CBrowserView* m_owner;
};

// Runs in every page: script errors are swallowed, and every link, now and later, opens in the
// pane itself.
const char* const kPaneScript = R"(
window.onerror = function () { return true; };
window.addEventListener('error', function (e) { e.preventDefault(); }, true);
(function () {
  function keep(root) {
    var anchors = (root || document).getElementsByTagName('a');
    for (var i = 0; i < anchors.length; ++i) anchors[i].target = '_self';
  }
  document.addEventListener('DOMContentLoaded', function () { keep(document); });
  document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (a) a.target = '_self';
  }, true);
})();
)";

}  // namespace

// The scheme is compared case-insensitively, so "HTTPS:" passes; about:blank passes only as that
// exact string, and any other about: or file: address is refused.
bool CBrowserView::allowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s || url.toString() == u"about:blank"_s;
}

CBrowserView::CBrowserView(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this)) {
    setObjectName(u"browserPane"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    auto* page = new BrowserPage(this, m_view);
    QWebEngineScript script;
    script.setName(u"orvandel-pane"_s);
    script.setSourceCode(QString::fromUtf8(kPaneScript));
    // Injected at document creation, in subframes as well, so the handlers exist before the page's
    // own scripts run.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
    // Allowing scripts to open windows lets such requests reach createWindow, which keeps them in
    // the pane.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_view->setPage(page);
    // The load's success flag is ignored; an empty address or about:blank is never reported, so
    // the initial page stays silent.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        const QString address = m_view->url().toString();
        if (address != u"about:blank"_s && !address.isEmpty())
            emit documentComplete(address);
    });
    m_view->setUrl(QUrl(u"about:blank"_s));
}

// fromUserInput gives a scheme to input such as a bare host name; an address that maps to a
// refused scheme is ignored without notice.
void CBrowserView::navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (allowed(url))
        m_view->setUrl(url);
}

QString CBrowserView::currentAddress() const {
    return m_view->url().toString();
}
