#include "vetra/transport/ThroughputTestDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/transport/RunStopButtons.h"
#include "drivers/interface/SheetRecord.h"

namespace {

constexpr int ElapsedField = 4700, CountField = 4701, RateField = 4702;

// 1, 2 or 5 times a power of ten, at least v: the top of the chart's scale.
double ScaleTop(double v) {
    double step = 1;
    while (step * 10 <= v) step *= 10;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (step * f >= v) return step * f;
    return step * 10;
}

}  // namespace

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    { std::lock_guard lock(call->mutex); }  // what this thread wrote so far is seen by fn
    QMetaObject::invokeMethod(
        context,
        [call, &fn] {
            { std::lock_guard lock(call->mutex); }
            fn();
            {
                std::lock_guard lock(call->mutex);
                call->done = true;
            }
            call->ended.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    call->ended.wait(lock, [&] { return call->done; });
}

ThroughputTestDialog::ThroughputTestDialog(QWidget* owner, Scanner& scanner, MonotonicClock clock)
    : QDialog(owner), scanner(scanner), meter(clock), clock(clock) {
    setObjectName("THROUGHPUTTEST");
    setWindowTitle("Throughput Test");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const std::pair<int, const char*> rows[] = {
        {ElapsedField, "Elapsed Time"}, {CountField, "Sheets Scanned"}, {RateField, "Sheets Per Hour"}};
    int r = 0;
    for (const auto& [id, caption] : rows) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        auto* field = new QLabel(this);
        field->setObjectName(QString::number(id));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFrameShape(QFrame::Panel);
        field->setFrameShadow(QFrame::Sunken);
        field->setMinimumWidth(fontMetrics().averageCharWidth() * 14);
        grid->addWidget(field, r++, 1);
        fields[id] = field;
    }
    layout->addLayout(grid);
    buttons = std::make_unique<RunStopButtons>(this);
    run = buttons->run;
    close = buttons->close;
    auto* chart = new QPushButton("Rate C&hart...", this);  // the one control added to the dialog
    chart->setObjectName("chart");
    chart->setAutoDefault(false);
    buttons->Row()->insertWidget(0, chart);
    connect(chart, &QPushButton::clicked, this, &ThroughputTestDialog::ShowChart);
    layout->addLayout(buttons->Row());
    connect(run, &QPushButton::clicked, this, &ThroughputTestDialog::RunPressed);
    connect(close, &QPushButton::clicked, this, &ThroughputTestDialog::reject);
    timer = new QTimer(this);
    timer->setInterval(25);
    connect(timer, &QTimer::timeout, this, &ThroughputTestDialog::OnTimer);

    scanner.RunWindowsThrough([this](const std::function<void()>& window) { RunOnThreadOf(this, window); },
                              [this] { return state.load(std::memory_order_acquire) != ThroughputState::Running; });
}

ThroughputTestDialog::~ThroughputTestDialog() {
    // Only reached with a run active when the dialog is torn down from outside its loop: stop
    // the worker and keep serving the windows it may wait in until it has ended.
    if (worker.joinable()) {
        state.store(ThroughputState::Stopping, std::memory_order_release);
        for (;;) {
            {
                std::unique_lock lock(doneMutex);
                if (doneChanged.wait_for(lock, std::chrono::milliseconds(20), [&] { return workerDone; })) break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        worker.join();
    }
    scanner.RunWindowsThrough({});
}

QString ThroughputTestDialog::Field(int id) const {
    auto it = fields.find(id);
    return it == fields.end() ? QString() : it->second->text();
}

void ThroughputTestDialog::reject() {
    switch (State()) {
    case ThroughputState::Idle: QDialog::reject(); break;
    case ThroughputState::Running:
        RunPressed();  // "&Stop"
        break;
    default: break;  // starting or stopping: the run ends by itself
    }
}

void ThroughputTestDialog::RunPressed() {
    switch (State()) {
    case ThroughputState::Idle: {
        JoinWorker();  // a worker of an earlier run has posted its end; it is gone or nearly
        state.store(ThroughputState::Starting, std::memory_order_release);
        {
            std::lock_guard lock(doneMutex);
            workerDone = false;
        }
        worker = std::thread([this] { Worker(); });
        break;
    }
    case ThroughputState::Running:
        run->setText("Stopping...");
        state.store(ThroughputState::Stopping, std::memory_order_release);
        break;
    default: break;
    }
}

void ThroughputTestDialog::Worker() {
    RunOnThreadOf(this, [this] { OnStarted(); });
    scanner.SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    while (state.load(std::memory_order_acquire) == ThroughputState::Running) {
        if (!scanner.ReadSheet(this, *record, 1)) break;
        RunOnThreadOf(this, [this] { OnSheet(); });
    }
    QMetaObject::invokeMethod(this, &ThroughputTestDialog::OnFinished, Qt::QueuedConnection);
    {
        std::lock_guard lock(doneMutex);
        workerDone = true;
    }
    doneChanged.notify_all();
}

void ThroughputTestDialog::OnStarted() {
    for (auto& [id, field] : fields) field->clear();
    buttons->ShowRunning(true);
    meter.Reset();
    rolling.Reset();
    state.store(ThroughputState::Running, std::memory_order_release);
}

void ThroughputTestDialog::OnSheet() {
    const ThroughputMeter::SheetTexts texts = meter.OnSheet();
    fields[CountField]->setText(QString::fromStdString(texts.count));
    if (texts.first)
        timer->start();
    else
        fields[RateField]->setText(QString::fromStdString(texts.rate));
    rolling.OnSheet(clock());
    emit SheetCounted();
}

void ThroughputTestDialog::OnTimer() { fields[ElapsedField]->setText(QString::fromStdString(meter.Elapsed())); }

void ThroughputTestDialog::OnFinished() {
    timer->stop();
    if (meter.Started()) OnTimer();
    buttons->ShowRunning(false);
    JoinWorker();  // the worker posted this as its last act: the join does not wait on it
    state.store(ThroughputState::Idle, std::memory_order_release);
    emit Finished();
}

void ThroughputTestDialog::JoinWorker() {
    if (worker.joinable()) worker.join();
}

void ThroughputTestDialog::ShowChart() {
    // Modal, but the run goes on under it: the worker's calls are served by this loop too.
    QDialog window(this);
    window.setObjectName("THROUGHPUTCHART");
    window.setWindowTitle("Sheets Per Hour Chart");
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new ThroughputRateChart(&window, rolling.Rates());
    layout->addWidget(chart, 1);
    connect(this, &ThroughputTestDialog::SheetCounted, chart, qOverload<>(&QWidget::update));
    auto* close = new QPushButton("&Close", &window);
    close->setObjectName("2");
    connect(close, &QPushButton::clicked, &window, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    RunDialog(window);
}

ThroughputRateChart::ThroughputRateChart(QWidget* parent, const std::vector<double>& rates)
    : QWidget(parent), rates(rates) {
    setObjectName("ratechart");
    setMinimumSize(320, 160);
}

void ThroughputRateChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    double highest = 0;
    for (double r : rates) highest = std::max(highest, r);
    const double top = ScaleTop(std::max(highest, 1.0));
    const int left = fm.horizontalAdvance(QString::number(top, 'f', 0)) + 8, right = width() - 8;
    const int upper = fm.height() + 8, bottom = height() - fm.height() - 8;
    const auto y = [&](double v) { return bottom - (bottom - upper) * v / top; };
    p.setPen(palette().text().color());
    p.drawLine(left, upper, left, bottom);
    p.drawLine(left, bottom, right, bottom);
    for (double mark : {0.0, top / 2, top}) {
        const int at = static_cast<int>(y(mark));
        p.drawText(QRect(0, at - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(mark, 'f', 0));
        if (mark > 0) {
            p.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
            p.drawLine(left + 1, at, right, at);
            p.setPen(palette().text().color());
        }
    }
    if (rates.empty()) {
        p.drawText(QRect(left, upper, right - left, bottom - upper), Qt::AlignCenter, "No rate yet");
        return;
    }
    p.drawText(QRect(left, 2, right - left, fm.height()), Qt::AlignLeft,
               QString("%1 sheets per hour").arg(static_cast<qulonglong>(rates.back() + 0.5)));
    p.drawText(QRect(left, bottom + 2, right - left, fm.height()), Qt::AlignRight,
               QString("last %1 sheet%2").arg(rates.size()).arg(rates.size() == 1 ? "" : "s"));
    const double step = rates.size() > 1 ? double(right - left - 4) / double(rates.size() - 1) : 0.0;
    const QColor line(30, 90, 200);
    p.setRenderHint(QPainter::Antialiasing);
    QPointF previous;
    for (size_t i = 0; i < rates.size(); ++i) {
        const QPointF at(left + 2 + step * double(i), y(rates[i]));
        if (i > 0) {
            p.setPen(QPen(line, 2));
            p.drawLine(previous, at);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        p.drawEllipse(at, 2.5, 2.5);
        previous = at;
    }
}

void RunThroughputTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // Declared after the connection: the dialog (and with it the worker) ends before it closes.
    ThroughputTestDialog dialog(context.parent, scanner);
    RunDialog(dialog);
}
