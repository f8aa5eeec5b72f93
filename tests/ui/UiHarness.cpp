#include "UiHarness.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

void UiHarness::ensureApplication() {
    if (qApp) {
        return;
    }
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The news dialog's browser pane: its graphics context is shared with the windows, and
    // Chromium's sandbox cannot run as root, where the tests run.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    new QApplication(argc, argv);
}

UiHarness::UiHarness(const std::function<void(DSettingsStore&)>& prepare) {
    ensureApplication();
    // No test may ask the machine's resolver or an outside service: DNS and the RDAP bootstrap
    // refresh go to a closed local port unless the test names its own server.
    settings.openKey(u"Options"_s).writeString(u"DnsServers"_s, u"127.0.0.1:9"_s);
    // The local servers are not paced, unless a test gives them a rate.
    settings.openKey(u"Options"_s).writeDword(u"WhoisRatePerMinute"_s, 0);
    settings.openKey(u"Options"_s).writeDword(u"RdapRatePerMinute"_s, 0);
    settings.openKey(u"Services"_s)
        .writeString(u"RdapBootstrapUrl"_s, u"http://127.0.0.1:9/dns.json"_s);
    if (prepare) {
        prepare(settings);
    }
    open();
}

UiHarness::~UiHarness() {
    close();
}

void UiHarness::open() {
    core = std::make_unique<DAppCore>(DPaths{dir.path(), dir.path()}, settings);
    db = &core->database();
    manager = &core->manager();
    state = &core->state();
    vendor = std::make_unique<DVendorPages>(settings);
    view = new COrvandelView(*state, *manager, desktop, *vendor);
    frame = std::make_unique<CMainFrame>(settings, desktop, *vendor, view, view->resultsPane());
    preferences =
        new CPreferencesCommands(*frame, DPreferencesContext{*manager, *state, settings, desktop});
    preferences->retranslate();
}

void UiHarness::close() {
    if (frame) {
        frame->close();
    }
    frame.reset();
    view = nullptr;
    preferences = nullptr;
    vendor.reset();
    state = nullptr;
    manager = nullptr;
    db = nullptr;
    core.reset();
}
