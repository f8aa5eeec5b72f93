#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;
class QWebEnginePage;

// The embedded browser of the news dialog. It starts on "about:blank", loads only http, https
// and about:blank, keeps every link in the pane (a page's request for a new window navigates
// the pane), silences script errors and tells its owner when a page other than "about:blank"
// has loaded.
class CBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit CBrowserView(QWidget* parent = nullptr);

    void navigate(const QString& address);
    QString currentAddress() const;
    QWebEngineView* view() const { return m_view; }

    static bool allowed(const QUrl& url);

signals:
    // A document other than "about:blank" finished loading.
    void documentComplete(const QString& address);
    // A navigation is about to start.
    void beforeNavigate(const QString& address);

private:
    QWebEngineView* m_view;
};
