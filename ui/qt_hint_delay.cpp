#include "ui/qt_hint_delay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vellumar {

namespace {

// Sees every tool-tip request before the widget does and gives the widget
// the program's hint time, so dialogs made later are covered too.
class HintDelayFilter : public QObject {
  public:
    explicit HintDelayFilter(QObject* parent) : QObject(parent) {}
    int ms = 5000;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->toolTipDuration() < 0) widget->setToolTipDuration(ms);
        }
        return false;
    }
};

QPointer<HintDelayFilter> g_filter;  // dies with the application

}  // namespace

void InstallHintDelay(int ms) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (g_filter.isNull()) {
        g_filter = new HintDelayFilter(app);
        app->installEventFilter(g_filter);
    }
    g_filter->ms = ms;
}

}  // namespace vellumar
