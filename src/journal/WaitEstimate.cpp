#include "journal/WaitEstimate.h"

#include "core/AsyncFileWriter.h"
#include "core/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcWaits, "qc.waits")

namespace {
// The file's kind and layout; a file of another layout is not read, and is replaced at the next save.
constexpr char kFileKind[] = "quvelcall wait estimate";
constexpr int kFileVersion = 1;
// Far larger than the file ever is (about 60 kB); a larger file is not this one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
// No customer's time or wait in the file is longer than a day.
constexpr double kMaxSeconds = 24 * 3600;
// How much a new measure of a counter's pace moves it: enough to follow a counter that slows down over
// an hour, not so much that one long customer doubles every estimate.
constexpr double kPaceWeight = 0.15;
// A measure longer than this many paces is a break without a finish, not a customer.
constexpr double kPaceOutlier = 3.0;
// A counter serving for longer than its pace is expected to finish soon, but not at once.
constexpr double kMinResidual = 0.3;
// A counter serving far longer than this has left its customer (or the hall) and no longer counts.
constexpr double kServingOpenPaces = 5.0;
constexpr int kServingOpenMinS = 30 * 60;
// No projection runs past this many customers ahead (a key queue holds 999).
constexpr int kMaxAhead = 999;
// The factors a band's projection may be corrected by.
constexpr double kFactorMin = 0.7;
constexpr double kFactorStep = 0.02;
constexpr int kFactorSteps = 35;
// What the shown wait is held to: within a quarter of the actual wait, or two minutes when that is wider.
bool closeEnough(double estimate, double actual)
{
    return std::abs(estimate - actual) <= std::max(0.25 * actual, 120.0);
}
// How much a new day moves a counter's learned hours: the last few days count most, so a new shift
// pattern is followed within the week.
constexpr float kDayWeight = 0.3f;
// A counter counts as usually calling in a slot when it did on at least this share of the days.
constexpr float kUsually = 0.5f;
// The projection looks no further ahead than this.
constexpr double kHorizonS = 12 * 3600;
constexpr qint64 kSlotMs = qint64(WaitEstimate::kSlotMinutes) * 60 * 1000;
// A counter is following its usual pattern when the pattern changed this many slots ago or less (half an
// hour): the one finishing its last customer before its usual break is going on it.
constexpr int kLateSlots = 6;

qint64 msOf(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

int slotOf(qint64 msOfDay)
{
    return int(std::clamp<qint64>(msOfDay / kSlotMs, 0, WaitEstimate::kSlots - 1));
}

// The earliest time at or after t within one of the hours, or empty.
std::optional<double> within(const std::vector<std::pair<double, double>>& hours, double t)
{
    for (const auto& [from, to] : hours)
        if (t < to)
            return std::max(t, from);
    return std::nullopt;
}
} // namespace

WaitEstimate::WaitEstimate(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty())
        return;
    m_writer = std::make_unique<AsyncFileWriter>(m_path, [this](const QString& error) {
        // Estimates go on from memory; only a restart would lose what was learned since the last save.
        if (!error.isEmpty()) {
            if (!m_saveFailed.exchange(true))
                qCWarning(lcWaits).noquote()
                    << QStringLiteral("the learned waits cannot be written to %1: %2").arg(m_path, error);
        } else if (m_saveFailed.exchange(false)) {
            qCInfo(lcWaits).noquote() << "the learned waits are written to" << m_path << "again";
        }
    });
    QByteArray bytes;
    QString why;
    switch (AtomicFile::readWhole(m_path, &bytes, kMaxFileBytes, &why)) {
    case AtomicFile::ReadResult::Missing:
        qCInfo(lcWaits).noquote() << "no learned waits in" << m_path << "yet; learning from the first day";
        break;
    case AtomicFile::ReadResult::Unreadable:
        qCWarning(lcWaits).noquote() << QStringLiteral("the learned waits in %1 cannot be read (%2); "
                                                       "learning again from nothing")
                                            .arg(m_path, why);
        break;
    case AtomicFile::ReadResult::Read:
        if (!restore(bytes, &why))
            qCWarning(lcWaits).noquote() << QStringLiteral("the learned waits in %1 are not usable (%2); "
                                                           "learning again from nothing")
                                                .arg(m_path, why);
        break;
    }
}

WaitEstimate::~WaitEstimate()
{
    // The hours of the day so far, for the next start: written before the writer (the last member) ends.
    save();
}

bool WaitEstimate::save()
{
    if (!m_writer)
        return false;
    // The bytes (a few tens of kilobytes) are made here, a few milliseconds every half hour, so that the
    // writer's thread allocates next to nothing; the write and its fsync are the writer's.
    m_writer->write(
        [bytes = learnedBytes(m_counters, m_paces, m_bands, m_daysLearned, m_today)] { return bytes; });
    return true;
}

bool WaitEstimate::flush(std::chrono::milliseconds timeout)
{
    return m_writer && m_writer->flush(timeout);
}

QByteArray WaitEstimate::learned() const
{
    return learnedBytes(m_counters, m_paces, m_bands, m_daysLearned, m_today);
}

QByteArray WaitEstimate::learnedBytes(const Counters& counters, const Paces& paces, const Bands& bands,
                                      int daysLearned, const QDate& today)
{
    QJsonObject root;
    root[QLatin1String("kind")] = QLatin1String(kFileKind);
    root[QLatin1String("version")] = kFileVersion;
    root[QLatin1String("daysLearned")] = daysLearned;
    root[QLatin1String("today")] = today.isValid() ? today.toString(Qt::ISODate) : QString();
    QJsonArray keys;
    for (int k = 1; k <= kKeys; ++k) {
        QJsonObject key;
        QJsonArray keyPaces;
        for (double p : paces[size_t(k)])
            keyPaces.append(p);
        key[QLatin1String("paces")] = keyPaces;
        QJsonArray keyBands;
        for (const Band& b : bands[size_t(k)]) {
            QJsonArray samples;
            for (const auto& [projectedS, actualS] : b.samples)
                samples.append(QJsonArray{projectedS, actualS});
            keyBands.append(samples);
        }
        key[QLatin1String("bands")] = keyBands;
        keys.append(key);
    }
    root[QLatin1String("keys")] = keys;
    QJsonArray counterList;
    for (int k = 1; k <= kCounters; ++k) {
        const Counter& c = counters[size_t(k)];
        QJsonObject counter;
        counter[QLatin1String("pace")] = c.paceS;
        QJsonArray recentKeys;
        for (int key : c.recentKeys)
            recentKeys.append(key);
        counter[QLatin1String("recentKeys")] = recentKeys;
        QJsonArray recentCalls;
        for (const auto& [key, waitingKeys] : c.recentCalls)
            recentCalls.append(QJsonArray{key, int(waitingKeys)});
        counter[QLatin1String("recentCalls")] = recentCalls;
        QJsonArray usual;
        for (float u : c.usual)
            usual.append(double(u));
        counter[QLatin1String("usual")] = usual;
        QString todaySlots(kSlots, QLatin1Char('0'));
        for (int s = 0; s < kSlots; ++s)
            if (c.today[size_t(s)])
                todaySlots[s] = QLatin1Char('1');
        counter[QLatin1String("today")] = todaySlots;
        counterList.append(counter);
    }
    root[QLatin1String("counters")] = counterList;
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

bool WaitEstimate::restore(const QByteArray& bytes, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        // Nothing half-taken: a fresh start.
        m_counters = {};
        m_paces = {};
        m_bands = {};
        m_pending = {};
        m_waiting.fill(0);
        m_daysLearned = 0;
        m_today = {};
        return false;
    };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject())
        return fail(error.error != QJsonParseError::NoError ? error.errorString()
                                                            : QStringLiteral("not an object"));
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("kind")).toString() != QLatin1String(kFileKind))
        return fail(QStringLiteral("not a record of learned waits"));
    if (root.value(QLatin1String("version")).toInt(-1) != kFileVersion)
        return fail(QStringLiteral("version %1, not %2")
                        .arg(root.value(QLatin1String("version")).toVariant().toString())
                        .arg(kFileVersion));

    auto seconds = [](const QJsonValue& v, double* out) {
        if (!v.isDouble())
            return false;
        *out = v.toDouble();
        return std::isfinite(*out) && *out >= 0 && *out <= kMaxSeconds;
    };
    auto keyOf = [](const QJsonValue& v) {
        const int k = v.toInt(-1);
        return v.isDouble() && k >= 1 && k <= kKeys ? k : 0;
    };

    std::array<Counter, kCounters + 1> counters{};
    std::array<std::deque<double>, kKeys + 1> paces{};
    std::array<std::array<Band, kWaitBands>, kKeys + 1> bands{};
    const int days = root.value(QLatin1String("daysLearned")).toInt(-1);
    if (days < 0)
        return fail(QStringLiteral("no count of days learned"));
    const QString todayText = root.value(QLatin1String("today")).toString();
    const QDate today = QDate::fromString(todayText, Qt::ISODate);
    if (!todayText.isEmpty() && !today.isValid())
        return fail(QStringLiteral("the day \"%1\" is not a date").arg(todayText));

    const QJsonArray keys = root.value(QLatin1String("keys")).toArray();
    if (keys.size() != kKeys)
        return fail(QStringLiteral("not %1 keys").arg(kKeys));
    for (int k = 1; k <= kKeys; ++k) {
        const QJsonObject key = keys[k - 1].toObject();
        const QJsonArray p = key.value(QLatin1String("paces")).toArray();
        if (size_t(p.size()) > kPaceSamples)
            return fail(QStringLiteral("too many paces of key %1").arg(k));
        for (const QJsonValue& v : p) {
            double s = 0;
            if (!seconds(v, &s))
                return fail(QStringLiteral("a pace of key %1 is not a time").arg(k));
            paces[size_t(k)].push_back(s);
        }
        const QJsonArray b = key.value(QLatin1String("bands")).toArray();
        if (b.size() != kWaitBands)
            return fail(QStringLiteral("not %1 bands of key %2").arg(kWaitBands).arg(k));
        for (int band = 0; band < kWaitBands; ++band) {
            const QJsonArray samples = b[band].toArray();
            if (size_t(samples.size()) > kCorrectionSamples)
                return fail(QStringLiteral("too many past waits of key %1").arg(k));
            Band& into = bands[size_t(k)][size_t(band)];
            for (const QJsonValue& v : samples) {
                const QJsonArray pair = v.toArray();
                double projectedS = 0, actualS = 0;
                if (pair.size() != 2 || !seconds(pair[0], &projectedS) || !seconds(pair[1], &actualS))
                    return fail(QStringLiteral("a past wait of key %1 is not two times").arg(k));
                into.samples.push_back({int(std::lround(projectedS)), int(std::lround(actualS))});
            }
        }
    }

    const QJsonArray cs = root.value(QLatin1String("counters")).toArray();
    if (cs.size() != kCounters)
        return fail(QStringLiteral("not %1 counters").arg(kCounters));
    for (int k = 1; k <= kCounters; ++k) {
        const QJsonObject counter = cs[k - 1].toObject();
        Counter& c = counters[size_t(k)];
        if (!seconds(counter.value(QLatin1String("pace")), &c.paceS))
            return fail(QStringLiteral("the pace of counter %1 is not a time").arg(k));
        const QJsonArray recentKeys = counter.value(QLatin1String("recentKeys")).toArray();
        const QJsonArray recentCalls = counter.value(QLatin1String("recentCalls")).toArray();
        if (size_t(recentKeys.size()) > kRecentCalls || size_t(recentCalls.size()) > kRecentCalls)
            return fail(QStringLiteral("too many calls of counter %1").arg(k));
        for (const QJsonValue& v : recentKeys) {
            const int key = keyOf(v);
            if (key == 0)
                return fail(QStringLiteral("a key served by counter %1 is not a key").arg(k));
            c.recentKeys.push_back(key);
        }
        for (const QJsonValue& v : recentCalls) {
            const QJsonArray pair = v.toArray();
            const int key = pair.size() == 2 ? keyOf(pair[0]) : 0;
            const int waitingKeys = pair.size() == 2 ? pair[1].toInt(-1) : -1;
            if (key == 0 || waitingKeys < 0 || waitingKeys >= (2 << kKeys))
                return fail(QStringLiteral("a call of counter %1 is not a key and the keys waiting").arg(k));
            c.recentCalls.push_back({key, unsigned(waitingKeys)});
        }
        const QJsonArray usual = counter.value(QLatin1String("usual")).toArray();
        if (usual.size() != kSlots)
            return fail(QStringLiteral("counter %1 has not %2 slots").arg(k).arg(kSlots));
        for (int s = 0; s < kSlots; ++s) {
            const double u = usual[s].toDouble(-1);
            if (!usual[s].isDouble() || !(u >= 0 && u <= 1))
                return fail(QStringLiteral("a slot of counter %1 is not a share").arg(k));
            c.usual[size_t(s)] = float(u);
        }
        const QString todaySlots = counter.value(QLatin1String("today")).toString();
        if (todaySlots.size() != kSlots)
            return fail(QStringLiteral("counter %1 has not %2 slots today").arg(k).arg(kSlots));
        for (int s = 0; s < kSlots; ++s) {
            if (todaySlots[s] != QLatin1Char('0') && todaySlots[s] != QLatin1Char('1'))
                return fail(QStringLiteral("a slot of counter %1 today is neither 0 nor 1").arg(k));
            c.today[size_t(s)] = todaySlots[s] == QLatin1Char('1');
        }
    }

    m_counters = std::move(counters);
    m_paces = std::move(paces);
    m_bands = std::move(bands);
    for (int k = 1; k <= kKeys; ++k)
        for (int band = 0; band < kWaitBands; ++band)
            correct(k, band);
    m_pending = {};
    m_waiting.fill(0);
    m_daysLearned = days;
    m_today = today;
    return true;
}

void WaitEstimate::seen(Counter& c, qint64 at, const QDateTime& when)
{
    const qint64 ofDay = when.time().msecsSinceStartOfDay();
    int from = slotOf(ofDay);
    // Open since its last request or call (serving, or free and waiting for customers): calling all along.
    if (c.seenMs >= 0 && at >= c.seenMs && open(c, at))
        from = slotOf(std::max<qint64>(0, ofDay - (at - c.seenMs)));
    for (int s = from; s <= slotOf(ofDay); ++s)
        c.today.set(size_t(s));
    c.seenMs = at;
    m_today = when.date();
}

void WaitEstimate::learnDay()
{
    bool any = false;
    for (const Counter& c : m_counters)
        any = any || c.today.any();
    if (!any)
        return;
    for (Counter& c : m_counters) {
        for (size_t s = 0; s < size_t(kSlots); ++s) {
            const float v = c.today[s] ? 1.0f : 0.0f;
            c.usual[s] = m_daysLearned == 0 ? v : c.usual[s] + kDayWeight * (v - c.usual[s]);
        }
        c.today.reset();
        c.seenMs = -1;
    }
    ++m_daysLearned;
    m_today = {};
    save();
}

std::vector<std::pair<double, double>> WaitEstimate::hoursAhead(const Counter& c, bool openNow,
                                                                const QDateTime& now) const
{
    std::vector<std::pair<double, double>> hours;
    if (m_daysLearned == 0) {
        if (openNow)
            hours.push_back({0, kHorizonS});
        return hours;
    }
    const double slotS = double(kSlotMs) / 1000.0;
    const double ofDay = double(now.time().msecsSinceStartOfDay()) / 1000.0;
    const int first = int(ofDay / slotS);
    auto usually = [&](int s) { return s >= 0 && s < kSlots && c.usual[size_t(s)] >= kUsually; };
    // The pattern says when today agrees with it now, or when it changed lately and the counter has not
    // asked or called since (one finishing its last customer before its usual break calls nobody after
    // it). Otherwise today is off its pattern, and today's state holds until the pattern next changes.
    bool calling = openNow;
    bool following = usually(first) == openNow;
    for (int s = first; s > first - kLateSlots && !following; --s) {
        if (usually(s) == usually(s - 1))
            continue;
        const double sinceChangeS = ofDay - double(s) * slotS;
        following = c.seenMs < 0 || double(msOf(now) - c.seenMs) / 1000.0 > sinceChangeS;
        break;
    }
    if (following)
        calling = usually(first);
    double start = 0;
    for (int s = first + 1; s <= kSlots; ++s) {
        const double at = double(s) * slotS - ofDay;
        if (at >= kHorizonS)
            break;
        following = following || usually(s) != usually(s - 1);
        const bool next = following ? usually(s) : calling;
        if (next == calling)
            continue;
        if (calling)
            hours.push_back({start, at});
        else
            start = at;
        calling = next;
    }
    if (calling)
        hours.push_back({start, kHorizonS});
    return hours;
}

void WaitEstimate::clear()
{
    m_waiting.fill(0);
    for (auto& pending : m_pending)
        pending.clear();
    // The counters' paces and the keys they served stay: tomorrow's counters are the same people. Who is
    // open is learned again from their first request.
    for (Counter& c : m_counters) {
        c.state = Counter::State::Unknown;
        c.callMs = c.askMs = c.finishMs = -1;
        c.silent = false;
    }
}

void WaitEstimate::onHallEvent(const HallEvent& e)
{
    const qint64 at = msOf(e.time);
    // A program started again on a later day (or one that missed midnight) has the last day it saw still
    // to learn.
    if (m_today.isValid() && e.time.isValid() && e.time.date() > m_today)
        learnDay();
    if (!m_path.isEmpty() && (m_savedMs < 0 || at - m_savedMs >= qint64(kSaveEveryS) * 1000)) {
        if (m_savedMs >= 0)
            save();
        m_savedMs = at;
    }
    auto counter = [this](int k) -> Counter* {
        return k >= 1 && k <= kCounters ? &m_counters[size_t(k)] : nullptr;
    };
    switch (e.kind) {
    case HallEvent::Kind::TicketIssued:
        if (e.key >= 1 && e.key <= kKeys) {
            // What was projected for this ticket is kept until its call shows how far off it was.
            const int ahead = std::clamp(e.backlog - 1, 0, kMaxAhead);
            m_waiting[size_t(e.key)] = ahead;
            if (const auto p = projected(e.key, ahead, e.time)) {
                auto& pending = m_pending[size_t(e.key)];
                pending.push_back({e.number, at, *p, waitBand(*p)});
                while (pending.size() > size_t(kMaxAhead))
                    pending.pop_front();
            }
            m_waiting[size_t(e.key)] = std::max(0, e.backlog);
        }
        break;
    case HallEvent::Kind::CounterAsked:
        if (Counter* c = counter(e.counter)) {
            seen(*c, at, e.time);
            // The time since its call is one customer's service and walk, unless it went away meanwhile
            // (finished long ago, or a break without a finish: far beyond its pace).
            const bool fresh = c->state == Counter::State::Serving ||
                               (c->state == Counter::State::Finished &&
                                at - c->finishMs <= qint64(kClosedAfterFinishS) * 1000);
            if (fresh && c->callMs >= 0 && at >= c->callMs) {
                double sample = double(at - c->callMs) / 1000.0;
                if (c->paceS > 0)
                    sample = std::min(sample, c->paceS * kPaceOutlier);
                c->paceS = c->paceS > 0 ? c->paceS + kPaceWeight * (sample - c->paceS) : sample;
                if (c->callKey >= 1 && c->callKey <= kKeys) {
                    auto& paces = m_paces[size_t(c->callKey)];
                    paces.push_back(sample);
                    while (paces.size() > kPaceSamples)
                        paces.pop_front();
                }
            }
            c->askMs = at;
            // Found nobody, unless a call follows at once.
            c->state = Counter::State::Idle;
        }
        break;
    case HallEvent::Kind::NumberCalled:
        if (Counter* c = counter(e.counter)) {
            seen(*c, at, e.time);
            if (e.key >= 1 && e.key <= kKeys) {
                unsigned waitingKeys = 1u << e.key;
                for (int k = 1; k <= kKeys; ++k)
                    if (m_waiting[size_t(k)] > 0)
                        waitingKeys |= 1u << k;
                c->recentCalls.push_back({e.key, waitingKeys});
                while (c->recentCalls.size() > kRecentCalls)
                    c->recentCalls.pop_front();
            }
            c->callMs = at;
            c->callKey = e.key;
            c->state = Counter::State::Serving;
            c->silent = false;
            if (e.key >= 1 && e.key <= kKeys) {
                c->recentKeys.push_back(e.key);
                while (c->recentKeys.size() > kRecentCalls)
                    c->recentKeys.pop_front();
            }
        }
        if (e.key >= 1 && e.key <= kKeys && m_waiting[size_t(e.key)] > 0)
            --m_waiting[size_t(e.key)];
        if (e.key >= 1 && e.key <= kKeys) {
            auto& pending = m_pending[size_t(e.key)];
            const auto p = std::find_if(pending.begin(), pending.end(),
                                        [&](const Pending& t) { return t.number == e.number; });
            if (p != pending.end()) {
                if (at >= p->takenMs) {
                    Band& b = m_bands[size_t(e.key)][size_t(p->band)];
                    b.samples.push_back({int(std::lround(p->projectedS)),
                                         int(std::lround(double(at - p->takenMs) / 1000.0))});
                    while (b.samples.size() > kCorrectionSamples)
                        b.samples.pop_front();
                    correct(e.key, p->band);
                }
                pending.erase(p);
            }
        }
        break;
    case HallEvent::Kind::NumberFinished:
        if (Counter* c = counter(e.counter)) {
            c->finishMs = at;
            if (c->state == Counter::State::Serving)
                c->state = Counter::State::Finished;
        }
        break;
    case HallEvent::Kind::NumberTransferred:
        // The customer goes on elsewhere; for the counter it is a finish.
        if (Counter* c = counter(e.from)) {
            c->finishMs = at;
            if (c->state == Counter::State::Serving)
                c->state = Counter::State::Finished;
        }
        break;
    case HallEvent::Kind::UnitSilent:
    case HallEvent::Kind::UnitAnswering:
        if (Counter* c = counter(e.unit))
            c->silent = e.kind == HallEvent::Kind::UnitSilent;
        break;
    case HallEvent::Kind::NewDay:
        learnDay();
        clear();
        break;
    case HallEvent::Kind::DayReset:
    case HallEvent::Kind::DayRestored:
        // The same day goes on: its hours so far stay.
        clear();
        break;
    default:
        break;
    }
}

int WaitEstimate::waiting(int key) const
{
    return key >= 1 && key <= kKeys ? m_waiting[size_t(key)] : 0;
}

bool WaitEstimate::open(const Counter& c, qint64 nowMs) const
{
    if (c.silent)
        return false;
    switch (c.state) {
    case Counter::State::Serving: {
        const double limit = std::max(double(kServingOpenMinS), c.paceS * kServingOpenPaces);
        return double(nowMs - c.callMs) / 1000.0 < limit;
    }
    case Counter::State::Finished:
        return nowMs - c.finishMs < qint64(kClosedAfterFinishS) * 1000;
    case Counter::State::Idle:
        return nowMs - c.askMs < qint64(kIdleOpenS) * 1000;
    case Counter::State::Unknown:
        break;
    }
    return false;
}

double WaitEstimate::keyPace(int key) const
{
    const auto& paces = m_paces[size_t(key)];
    if (paces.empty())
        return 0;
    double sum = 0;
    for (double p : paces)
        sum += p;
    return sum / double(paces.size());
}

std::optional<int> WaitEstimate::expectedWait(int key, const QDateTime& now) const
{
    if (key < 1 || key > kKeys)
        return std::nullopt;
    const int ahead = std::min(m_waiting[size_t(key)], kMaxAhead);
    const auto at = projected(key, ahead, now);
    if (!at)
        return std::nullopt;
    const double factor = m_bands[size_t(key)][size_t(waitBand(*at))].factor;
    return int(std::lround(std::max(0.0, *at * factor)));
}

int WaitEstimate::waitBand(double projectedS)
{
    static constexpr double kUpToS[kWaitBands - 1] = {60, 180, 360, 600, 1200, 2400};
    for (int b = 0; b < kWaitBands - 1; ++b)
        if (projectedS <= kUpToS[b])
            return b;
    return kWaitBands - 1;
}

void WaitEstimate::correct(int key, int band)
{
    Band& b = m_bands[size_t(key)][size_t(band)];
    if (b.samples.size() < kCorrectionMinSamples) {
        b.factor = 1.0;
        return;
    }
    // Customers' times vary so much that the waits of a band spread widely and unevenly around the
    // projection; the factor that would have put the most of them close enough serves the next ones
    // better than one that only removes the mean error. Of several as good, the one nearest 1.
    int best = -1;
    double bestFactor = 1.0;
    for (int step = 0; step <= kFactorSteps; ++step) {
        const double f = kFactorMin + step * kFactorStep;
        int hits = 0;
        for (const auto& [projectedS, actualS] : b.samples)
            hits += closeEnough(f * projectedS, double(actualS));
        if (hits > best || (hits == best && std::abs(f - 1.0) < std::abs(bestFactor - 1.0))) {
            best = hits;
            bestFactor = f;
        }
    }
    b.factor = bestFactor;
}

namespace {
// A small, fast generator of its own, so that the same state always gives the same estimate.
struct Draws
{
    quint64 s;
    quint64 next()
    {
        s += 0x9E3779B97F4A7C15ull;
        quint64 z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    size_t below(size_t n) { return size_t(next() % n); }
};
// How many days are drawn for an estimate: enough that the wait chosen moves little from one draw to the
// next, few enough that an estimate stays well under a millisecond.
constexpr int kDraws = 256;
// Beyond this many customers ahead their times even out, and the projection alone does as well.
constexpr int kDrawnAheadMax = 20;
} // namespace

std::optional<double> WaitEstimate::projected(int key, int ahead, const QDateTime& now) const
{
    const qint64 nowMs = msOf(now);

    // What a customer takes: the key's own measure, else what the counters measured, else the other
    // keys' (a first customer of a key is still a customer).
    double fallback = 0;
    {
        double sum = 0;
        int n = 0;
        for (int k = 1; k <= kCounters; ++k)
            if (m_counters[size_t(k)].paceS > 0) {
                sum += m_counters[size_t(k)].paceS;
                ++n;
            }
        fallback = n > 0 ? sum / n : 0;
    }
    auto paceOfKey = [&](int k, const Counter& c) {
        const double p = k >= 1 && k <= kKeys ? keyPace(k) : 0;
        return p > 0 ? p : c.paceS > 0 ? c.paceS : fallback;
    };

    // Each open counter that serves the key calls its customers one after another, sharing its time with
    // the other keys it served lately that have customers waiting now (a counter whose other key is
    // empty calls only this one): the times at which it will call this key's next customers are first,
    // first + step, first + 2 step, ...
    std::vector<Stream> streams;
    bool freeCounter = false;
    for (int k = 1; k <= kCounters; ++k) {
        const Counter& c = m_counters[size_t(k)];
        if (c.recentKeys.empty())
            continue;
        const bool openNow = open(c, nowMs);
        auto hours = hoursAhead(c, openNow, now);
        if (hours.empty())
            continue;
        std::array<double, kKeys + 1> calls{};
        for (int served : c.recentKeys)
            if (served == key || m_waiting[size_t(served)] > 0)
                calls[size_t(served)] += 1;
        double total = 0;
        for (double n : calls)
            total += n;
        if (calls[size_t(key)] <= 0)
            continue;
        // While the other keys it serves have customers waiting too, the share of its calls that went to
        // this key when both had: a counter that serves this key first gives it every call, one that
        // serves it last none until the others are empty.
        double share = calls[size_t(key)] / total;
        unsigned othersWaiting = 0;
        for (int j = 1; j <= kKeys; ++j)
            if (j != key && m_waiting[size_t(j)] > 0)
                othersWaiting |= 1u << j;
        if (othersWaiting != 0) {
            int both = 0, toKey = 0;
            for (const auto& [called, waitingKeys] : c.recentCalls)
                if ((waitingKeys & (1u << key)) && (waitingKeys & othersWaiting)) {
                    ++both;
                    toKey += called == key;
                }
            if (both > 0)
                share = double(toKey) / both;
        }
        if (share <= 0)
            continue;
        const bool free = openNow && c.state != Counter::State::Serving;
        freeCounter = freeCounter || free;
        // The time of one of its calls, whichever key it goes to.
        double others = 0, otherCalls = 0;
        for (int j = 1; j <= kKeys; ++j)
            if (j != key) {
                others += calls[size_t(j)] * paceOfKey(j, c);
                otherCalls += calls[size_t(j)];
            }
        const double own = paceOfKey(key, c);
        const double cycle = share * own + (1.0 - share) * (otherCalls > 0 ? others / otherCalls : own);
        if (cycle <= 0)
            continue;
        double first = 0;
        Stream drawn{};
        drawn.share = share;
        drawn.ownPace = own;
        for (int j = 1; j <= kKeys; ++j)
            if (j != key && calls[size_t(j)] > 0) {
                drawn.otherKey = j;
                drawn.otherPace = paceOfKey(j, c);
            }
        if (openNow && !free) {
            const double current = paceOfKey(c.callKey, c);
            const double elapsed = double(nowMs - c.callMs) / 1000.0;
            first = std::max(current - elapsed, current * kMinResidual);
            drawn.servingKey = c.callKey;
            drawn.servingS = elapsed;
            drawn.servingPace = current;
        }
        // A shared counter's next call goes to the other keys as often as their share says.
        first += (1.0 - share) * cycle;
        const auto start = within(hours, first);
        if (!start)
            continue;
        drawn.next = *start;
        drawn.step = cycle / share;
        drawn.hours = std::move(hours);
        streams.push_back(std::move(drawn));
    }
    // A free counter calls the first customer at once.
    if (ahead == 0 && freeCounter)
        return 0.0;
    if (streams.empty())
        return std::nullopt;
    // Few customers ahead: the wait is mostly the luck of a few customers' times, so days are drawn.
    if (ahead <= kDrawnAheadMax)
        if (const auto drawn = drawnWait(key, ahead, streams))
            return drawn;
    // The customer taking a ticket now is called at the (ahead + 1)th call of the key. A counter whose
    // usual hours end goes on calling only when no counter within its hours is left (the last counters
    // of a key stay until its customers are served).
    double at = 0;
    for (int i = 0; i <= ahead; ++i) {
        auto s = std::min_element(streams.begin(), streams.end(), [](const Stream& a, const Stream& b) {
            return a.overtime != b.overtime ? !a.overtime : a.next < b.next;
        });
        at = s->next;
        s->next += s->step;
        if (!s->overtime) {
            if (const auto next = within(s->hours, s->next))
                s->next = *next;
            else
                s->overtime = true;
        }
    }
    return std::max(0.0, at);
}

std::optional<double> WaitEstimate::drawnWait(int key, int ahead, const std::vector<Stream>& streams) const
{
    // Customers' times drawn from the keys' latest ones; the current customer's from those that took
    // longer than it has had so far.
    std::array<std::vector<double>, kKeys + 1> sorted;
    for (int k = 1; k <= kKeys; ++k) {
        sorted[size_t(k)].assign(m_paces[size_t(k)].begin(), m_paces[size_t(k)].end());
        std::sort(sorted[size_t(k)].begin(), sorted[size_t(k)].end());
    }
    // The same draws for the same key and count ahead every time: the estimate follows the hall, not the
    // dice, and does not flicker between two refreshes of the view.
    Draws draws{quint64(key) * 7919 + quint64(ahead)};
    // A transferred number (key 0) has no times of its own key.
    auto timesOf = [&sorted](int k) -> const std::vector<double>& {
        return k >= 1 && k <= kKeys ? sorted[size_t(k)] : sorted[0];
    };
    auto service = [&](int k, double fallbackS) {
        const auto& v = timesOf(k);
        return v.empty() ? fallbackS : v[draws.below(v.size())];
    };
    std::vector<double> waits;
    waits.reserve(kDraws);
    struct Run
    {
        double next;
        bool overtime;
        bool out;
    };
    std::vector<Run> runs(streams.size());
    for (int d = 0; d < kDraws; ++d) {
        for (size_t i = 0; i < streams.size(); ++i) {
            const Stream& st = streams[i];
            double first = 0;
            if (st.servingKey >= 0) {
                const auto& v = timesOf(st.servingKey);
                const auto longer = std::upper_bound(v.begin(), v.end(), st.servingS);
                if (longer == v.end())
                    first = std::max(st.servingPace - st.servingS, st.servingPace * kMinResidual);
                else
                    first = *(longer + std::ptrdiff_t(draws.below(size_t(v.end() - longer)))) - st.servingS;
            }
            const auto start = within(st.hours, first);
            runs[i] = {start ? *start : 0, false, !start};
        }
        int calls = 0;
        for (;;) {
            Run* best = nullptr;
            size_t bi = 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                Run& r = runs[i];
                if (r.out)
                    continue;
                if (!best || (r.overtime != best->overtime ? !r.overtime : r.next < best->next)) {
                    best = &r;
                    bi = i;
                }
            }
            if (!best)
                break;
            const Stream& st = streams[bi];
            const bool toKey = st.share >= 1 || draws.unit() < st.share;
            const double t = best->next;
            if (toKey && calls++ == ahead) {
                waits.push_back(t);
                break;
            }
            best->next = t + (toKey ? service(key, st.ownPace) : service(st.otherKey, st.otherPace));
            if (!best->overtime) {
                if (const auto next = within(st.hours, best->next))
                    best->next = *next;
                else
                    best->overtime = true;
            }
            if (best->next > kHorizonS * 2)
                best->out = true;
        }
    }
    // Most draws must reach the customer (a counter's hours may end first), or the draws say little.
    if (waits.size() * 2 < size_t(kDraws))
        return std::nullopt;
    // The wait that the most drawn days come close enough to, ties to the one nearest the median. The
    // waits close enough to a candidate are a run of the sorted ones that only moves up with it.
    std::sort(waits.begin(), waits.end());
    const size_t n = waits.size();
    const double median = waits[n / 2];
    size_t lo = 0, hi = 0, bestHits = 0;
    double chosen = median;
    for (const double e : waits) {
        while (lo < n && waits[lo] < e && !closeEnough(e, waits[lo]))
            ++lo;
        hi = std::max(hi, lo);
        while (hi < n && (waits[hi] <= e || closeEnough(e, waits[hi])))
            ++hi;
        const size_t hits = hi - lo;
        if (hits > bestHits || (hits == bestHits && std::abs(e - median) < std::abs(chosen - median))) {
            bestHits = hits;
            chosen = e;
        }
    }
    return chosen;
}

int WaitEstimate::minutesShown(int seconds)
{
    return seconds < 30 ? 0 : std::max(1, int(std::lround(seconds / 60.0)));
}

QString WaitEstimate::text(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("wait unknown");
    const int minutes = minutesShown(*seconds);
    return minutes == 0 ? QStringLiteral("no wait") : QStringLiteral("wait ≈ %1 min").arg(minutes);
}
