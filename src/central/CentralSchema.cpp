/*
 * Builds and upgrades the central PostgreSQL schema from an ordered list of versions, each a list
 * of SQL statements. migrate reads the applied version from central.migrations. For each newer
 * version it opens a transaction, takes a transaction-scoped advisory lock and reads the version
 * again. It runs the statements only if that version is still missing, and records it in the same
 * transaction. version1 creates the tables, month partitions, ingest and report functions and
 * grants; version2 adds the counters' days and redefines ingest and service_levels with a new
 * parameter and new columns. A database without central.migrations counts as version 0.
 */
#include "central/CentralSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Every program that migrates takes this lock first, so two never migrate at once.
constexpr qint64 kMigrationLock = 0x7175766d6967; // "quvmig"

// Version 1: branches, their events by month, the tickets made of them, ingest and the service levels.
QStringList version1()
{
    // The statements run in this order: roles, branches, events partitioned by UTC time, tickets
    // partitioned by local day, ensure_month, last_seq, ingest, service_levels, the clock view,
    // then the grants. Branch ids are checked by the same pattern validBranchId describes. ingest
    // locks the branch row with FOR UPDATE, so two batches of one branch run one after the other.
    // It drops events at or below last_seq and creates the month partitions its events and tickets
    // need before inserting. The ingest role is granted only last_seq and ingest, which as
    // SECURITY DEFINER reach the tables with the owner's rights.
    return {
        // The two roles the grants name; a database administrator may have made them already (README).
        QStringLiteral(R"(DO $r$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'quvelcall_ingest') THEN
    CREATE ROLE quvelcall_ingest NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'quvelcall_report') THEN
    CREATE ROLE quvelcall_report NOLOGIN;
  END IF;
END $r$)"),
        QStringLiteral(R"(CREATE TABLE central.branches (
  branch_id text PRIMARY KEY CHECK (branch_id ~ '^[A-Za-z0-9_.-]{1,64}$'),
  name text NOT NULL DEFAULT '',
  last_seq bigint NOT NULL DEFAULT 0,
  last_event_at timestamptz,
  last_sent_at timestamptz,
  last_received_at timestamptz,
  first_received_at timestamptz NOT NULL DEFAULT now()
))"),
        // One row per event of a branch's journal, as the journal has it. The key holds the partition
        // column: an event's time never changes, so (branch, seq) alone would be unique as well; what
        // keeps a resend out is the branch's last_seq, which ingest checks under the branch's row lock.
        QStringLiteral(R"(CREATE TABLE central.events (
  branch_id text NOT NULL,
  seq bigint NOT NULL,
  at timestamptz NOT NULL,
  utc_offset_s integer NOT NULL,
  day date NOT NULL,
  kind text NOT NULL,
  dispenser integer, key integer, printer integer, counter integer, slot integer, service_s integer,
  from_counter integer, to_counter integer, unit integer,
  number text, refusal text, text text,
  received_at timestamptz NOT NULL,
  PRIMARY KEY (branch_id, seq, at)
) PARTITION BY RANGE (at))"),
        // A ticket as the branch's journal matched it (its calls and finish to the ticket, across
        // transfers, resets and days), shipped with the events that changed it, by the branch's local day.
        // The head office does not match calls again: one set of rules, the journal's.
        QStringLiteral(R"(CREATE TABLE central.tickets (
  branch_id text NOT NULL,
  day date NOT NULL,
  issue_seq bigint NOT NULL,
  key integer NOT NULL,
  number text NOT NULL,
  issued_at timestamptz NOT NULL,
  local_hour smallint NOT NULL,
  counter integer,
  called_at timestamptz,
  finished_at timestamptz,
  closed_at timestamptz,
  wait_ms bigint,
  service_ms bigint,
  PRIMARY KEY (branch_id, day, issue_seq)
) PARTITION BY RANGE (day))"),
        QStringLiteral(R"(CREATE FUNCTION central.ensure_month(p_month date) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
  m date := date_trunc('month', p_month)::date;
  suffix text := to_char(date_trunc('month', p_month), 'YYYY_MM');
BEGIN
  IF to_regclass('central.events_' || suffix) IS NOT NULL
     AND to_regclass('central.tickets_' || suffix) IS NOT NULL THEN
    RETURN;
  END IF;
  -- Branches of the same month may get here at once: whoever comes second finds the table made.
  BEGIN
    EXECUTE format('CREATE TABLE IF NOT EXISTS central.%I PARTITION OF central.events FOR VALUES FROM (%L) TO (%L)',
                   'events_' || suffix, (m::timestamp AT TIME ZONE 'UTC'),
                   ((m + interval '1 month')::timestamp AT TIME ZONE 'UTC'));
  EXCEPTION WHEN duplicate_table OR unique_violation THEN NULL;
  END;
  BEGIN
    EXECUTE format('CREATE TABLE IF NOT EXISTS central.%I PARTITION OF central.tickets FOR VALUES FROM (%L) TO (%L)',
                   'tickets_' || suffix, m, (m + interval '1 month')::date);
  EXCEPTION WHEN duplicate_table OR unique_violation THEN NULL;
  END;
END $f$)"),
        QStringLiteral(R"(CREATE FUNCTION central.last_seq(p_branch text) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
  SELECT coalesce((SELECT last_seq FROM central.branches WHERE branch_id = p_branch), 0)
$f$)"),
        // A batch of a branch's events, in its journal's order, as a JSON array of the journal's rows.
        // Events the server has already (seq up to the branch's last_seq) are left out, so a batch sent
        // twice, or cut and sent again, changes nothing. Returns the branch's last seq now.
        QStringLiteral(R"(CREATE FUNCTION central.ingest(p_branch text, p_name text, p_sent_at timestamptz,
                               p_events jsonb, p_tickets jsonb DEFAULT '[]') RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET client_min_messages = warning AS $f$
DECLARE
  v_last bigint;
  v_max bigint;
  v_max_at bigint;
  v_month date;
BEGIN
  INSERT INTO central.branches (branch_id, name) VALUES (p_branch, coalesce(p_name, ''))
    ON CONFLICT (branch_id) DO NOTHING;
  SELECT last_seq INTO v_last FROM central.branches WHERE branch_id = p_branch FOR UPDATE;

  CREATE TEMP TABLE IF NOT EXISTS ingest_batch (
    seq bigint NOT NULL, at_ms bigint NOT NULL, utc_offset_s integer NOT NULL, day date NOT NULL,
    kind text NOT NULL, dispenser integer, key integer, printer integer, counter integer, slot integer,
    service_s integer, from_counter integer, to_counter integer, unit integer, number text, refusal text,
    text text) ON COMMIT DELETE ROWS;
  TRUNCATE ingest_batch;
  INSERT INTO ingest_batch
    SELECT r.* FROM jsonb_to_recordset(p_events) AS r(
      seq bigint, at_ms bigint, utc_offset_s integer, day date, kind text, dispenser integer,
      key integer, printer integer, counter integer, slot integer, service_s integer,
      from_counter integer, to_counter integer, unit integer, number text, refusal text, text text)
    WHERE r.seq > v_last;

  FOR v_month IN
    SELECT date_trunc('month', (timestamptz 'epoch' + at_ms * interval '1 millisecond') AT TIME ZONE 'UTC')::date
      FROM ingest_batch
    UNION SELECT date_trunc('month', day)::date FROM ingest_batch
    UNION SELECT date_trunc('month', (r->>'day')::date)::date FROM jsonb_array_elements(p_tickets) AS r
  LOOP
    PERFORM central.ensure_month(v_month);
  END LOOP;

  INSERT INTO central.events (branch_id, seq, at, utc_offset_s, day, kind, dispenser, key, printer, counter,
                              slot, service_s, from_counter, to_counter, unit, number, refusal, text,
                              received_at)
    SELECT p_branch, b.seq, timestamptz 'epoch' + b.at_ms * interval '1 millisecond', b.utc_offset_s, b.day,
           b.kind, b.dispenser, b.key, b.printer, b.counter, b.slot, b.service_s, b.from_counter,
           b.to_counter, b.unit, b.number, b.refusal, b.text, clock_timestamp()
      FROM ingest_batch b
    ON CONFLICT DO NOTHING;

  -- The journal's tickets as they are now. What a ticket learns (its first call, its finish, the end
  -- of its day uncalled) is set once and never taken back, so a stale copy (a batch read before a later
  -- one, delivered after it) leaves what the head office knows as it is.
  INSERT INTO central.tickets AS t (branch_id, day, issue_seq, key, number, issued_at, local_hour, counter,
                                    called_at, finished_at, closed_at, wait_ms, service_ms)
    SELECT p_branch, r.day, r.issue_seq, r.key, r.number,
           timestamptz 'epoch' + r.taken_ms * interval '1 millisecond', r.hour, r.first_counter,
           timestamptz 'epoch' + r.first_call_ms * interval '1 millisecond',
           timestamptz 'epoch' + r.finish_ms * interval '1 millisecond',
           timestamptz 'epoch' + r.closed_ms * interval '1 millisecond',
           r.first_call_ms - r.taken_ms,
           CASE WHEN r.first_call_ms IS NOT NULL THEN r.finish_ms - r.first_call_ms END
      FROM jsonb_to_recordset(p_tickets) AS r(
        issue_seq bigint, day date, hour smallint, key integer, number text, taken_ms bigint,
        first_call_ms bigint, first_counter integer, finish_ms bigint, closed_ms bigint)
    ON CONFLICT (branch_id, day, issue_seq) DO UPDATE
       SET counter = coalesce(t.counter, excluded.counter),
           called_at = coalesce(t.called_at, excluded.called_at),
           finished_at = coalesce(t.finished_at, excluded.finished_at),
           closed_at = coalesce(t.closed_at, excluded.closed_at),
           wait_ms = coalesce(t.wait_ms, excluded.wait_ms),
           service_ms = coalesce(t.service_ms, excluded.service_ms);

  -- The branch's last event (by seq, as the journal's reader takes it): where its tickets not yet called
  -- have waited until, for a day still under way.
  SELECT b.seq, b.at_ms INTO v_max, v_max_at FROM ingest_batch b ORDER BY b.seq DESC LIMIT 1;
  UPDATE central.branches
     SET last_seq = greatest(last_seq, coalesce(v_max, 0)),
         name = CASE WHEN coalesce(p_name, '') <> '' THEN p_name ELSE name END,
         last_event_at = coalesce(timestamptz 'epoch' + v_max_at * interval '1 millisecond', last_event_at),
         last_sent_at = p_sent_at,
         last_received_at = clock_timestamp()
   WHERE branch_id = p_branch
  RETURNING last_seq INTO v_last;
  RETURN v_last;
END $f$)"),
        // The service levels over a range of the branches' local days, grouped by branch, day, hour,
        // key or counter, with the journal's definitions (docs/journal.md): the wait is the ticket taken
        // to its first call, the service the first call to the finish; percentiles by nearest rank;
        // within target counts the tickets called within their key's target (p_targets: {"key": seconds},
        // else p_target_s) of those called and of those never called that had waited longer than it by
        // the end of their day, or by the branch's last event for a day still under way. The last row,
        // grp 'total', is the whole range.
        QStringLiteral(R"(CREATE FUNCTION central.service_levels(p_from date, p_to date, p_by text,
                                       p_branch text DEFAULT NULL, p_target_s integer DEFAULT 600,
                                       p_targets jsonb DEFAULT '{}')
RETURNS TABLE (grp text, branch_name text, tickets bigint, called bigint, finished bigint,
               never_called bigint, wait_p50_s double precision, wait_p90_s double precision,
               wait_p95_s double precision, wait_max_s double precision,
               within_target_pct double precision, service_p50_s double precision,
               service_p90_s double precision)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
-- A month of every branch is a million tickets: sorted in memory, and not worth compiling for.
SET work_mem = '128MB' SET jit = off AS $f$
  WITH a AS (
    -- Grouped on a number (hour, key, counter, day) or on the branch's id, so that the sort that the
    -- percentiles need compares integers or bytes.
    SELECT gi, gb, GROUPING(gi, gb) AS is_total,
           count(*) AS tickets, count(wait_ms) AS called, count(finished_at) AS finished,
           count(*) - count(wait_ms) AS never_called,
           percentile_disc(ARRAY[0.5, 0.9, 0.95]) WITHIN GROUP (ORDER BY wait_ms) AS wait_p,
           max(wait_ms) AS wait_max,
           100.0 * count(*) FILTER (WHERE wait_ms <= target_ms)
             / nullif(count(*) FILTER (WHERE wait_ms IS NOT NULL OR overdue), 0) AS within_target_pct,
           percentile_disc(ARRAY[0.5, 0.9]) WITHIN GROUP (ORDER BY service_ms) AS service_p
      FROM (SELECT CASE p_by WHEN 'day' THEN tk.day - date '2000-01-01'
                             WHEN 'hour' THEN tk.local_hour
                             WHEN 'key' THEN tk.key
                             WHEN 'counter' THEN tk.counter END AS gi,
                   CASE WHEN p_by = 'branch' THEN tk.branch_id COLLATE "C" END AS gb,
                   tk.wait_ms, tk.service_ms, tk.finished_at, tg.target_ms,
                   tk.wait_ms IS NULL
                     AND coalesce(tk.closed_at, br.last_event_at) - tk.issued_at
                         > tg.target_ms * interval '1 millisecond' AS overdue
              FROM central.tickets tk
              JOIN central.branches br ON br.branch_id = tk.branch_id
              CROSS JOIN LATERAL (
                SELECT 1000::bigint * coalesce((p_targets ->> tk.key::text)::integer, p_target_s) AS target_ms
              ) tg
             WHERE tk.day BETWEEN p_from AND p_to AND (p_branch IS NULL OR tk.branch_id = p_branch)) t
     GROUP BY GROUPING SETS ((gi, gb), ())
  )
  SELECT CASE WHEN a.is_total <> 0 THEN 'total'
              WHEN p_by = 'branch' THEN a.gb
              WHEN p_by = 'day' THEN to_char(date '2000-01-01' + a.gi, 'YYYY-MM-DD')
              WHEN p_by = 'hour' THEN lpad(a.gi::text, 2, '0')
              ELSE a.gi::text END,
         CASE WHEN p_by = 'branch' AND a.is_total = 0 THEN b.name
              WHEN p_branch IS NOT NULL THEN (SELECT name FROM central.branches WHERE branch_id = p_branch)
         END,
         a.tickets, a.called, a.finished, a.never_called,
         a.wait_p[1] / 1000.0::double precision, a.wait_p[2] / 1000.0::double precision,
         a.wait_p[3] / 1000.0::double precision, a.wait_max / 1000.0::double precision,
         a.within_target_pct::double precision,
         a.service_p[1] / 1000.0::double precision, a.service_p[2] / 1000.0::double precision
    FROM a LEFT JOIN central.branches b ON p_by = 'branch' AND a.is_total = 0 AND b.branch_id = a.gb
   WHERE a.is_total <> 0 OR a.gi IS NOT NULL OR a.gb IS NOT NULL
   ORDER BY a.is_total, a.gi, a.gb
$f$)"),
        // Each branch's clock as its last batch showed it, and when it last shipped.
        QStringLiteral(R"(CREATE VIEW central.branch_clocks AS
  SELECT branch_id, name, last_seq, last_event_at, last_sent_at, last_received_at,
         extract(epoch FROM last_sent_at - last_received_at)::double precision AS clock_offset_s
    FROM central.branches)"),
        QStringLiteral("REVOKE ALL ON SCHEMA central FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA central TO quvelcall_ingest, quvelcall_report"),
        QStringLiteral("REVOKE ALL ON FUNCTION central.ensure_month(date), central.last_seq(text), "
                       "central.ingest(text, text, timestamptz, jsonb, jsonb), "
                       "central.service_levels(date, date, text, text, integer, jsonb) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION central.last_seq(text), "
                       "central.ingest(text, text, timestamptz, jsonb, jsonb) TO quvelcall_ingest"),
        QStringLiteral("GRANT SELECT ON central.migrations TO quvelcall_ingest, quvelcall_report"),
        QStringLiteral(
            "GRANT SELECT ON central.branches, central.events, central.tickets, central.branch_clocks "
            "TO quvelcall_report"),
        QStringLiteral(
            "GRANT EXECUTE ON FUNCTION central.service_levels(date, date, text, text, integer, jsonb) "
            "TO quvelcall_report"),
    };
}

// Version 2: the counters' days (their open and busy time) shipped beside the tickets, and the report's
// service bands and busy share.
QStringList version2()
{
    // ingest and service_levels are dropped and created again rather than replaced, because a new
    // parameter would create a second overload and a changed result type cannot be replaced in
    // place. Dropping a function also drops its grants, hence the REVOKE and GRANT statements at
    // the end. Two copies of a counter's day merge to the least start, greatest end and greatest
    // busy time. The busy share divides summed busy time by summed open time: a counter open 8
    // hours and busy 4 gives 50. Ticket groups and counter rows are full-joined on the counter,
    // with -1 standing in for the total's NULL.
    return {
        QStringLiteral(R"(CREATE TABLE central.counter_days (
  branch_id text NOT NULL,
  day date NOT NULL,
  counter integer NOT NULL,
  first_ms bigint NOT NULL,
  last_end_ms bigint,
  busy_ms bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (day, branch_id, counter)
))"),
        QStringLiteral("DROP FUNCTION central.ingest(text, text, timestamptz, jsonb, jsonb)"),
        QStringLiteral(R"(CREATE FUNCTION central.ingest(p_branch text, p_name text, p_sent_at timestamptz,
                               p_events jsonb, p_tickets jsonb DEFAULT '[]',
                               p_counters jsonb DEFAULT '[]') RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET client_min_messages = warning AS $f$
DECLARE
  v_last bigint;
  v_max bigint;
  v_max_at bigint;
  v_month date;
BEGIN
  INSERT INTO central.branches (branch_id, name) VALUES (p_branch, coalesce(p_name, ''))
    ON CONFLICT (branch_id) DO NOTHING;
  SELECT last_seq INTO v_last FROM central.branches WHERE branch_id = p_branch FOR UPDATE;

  CREATE TEMP TABLE IF NOT EXISTS ingest_batch (
    seq bigint NOT NULL, at_ms bigint NOT NULL, utc_offset_s integer NOT NULL, day date NOT NULL,
    kind text NOT NULL, dispenser integer, key integer, printer integer, counter integer, slot integer,
    service_s integer, from_counter integer, to_counter integer, unit integer, number text, refusal text,
    text text) ON COMMIT DELETE ROWS;
  TRUNCATE ingest_batch;
  INSERT INTO ingest_batch
    SELECT r.* FROM jsonb_to_recordset(p_events) AS r(
      seq bigint, at_ms bigint, utc_offset_s integer, day date, kind text, dispenser integer,
      key integer, printer integer, counter integer, slot integer, service_s integer,
      from_counter integer, to_counter integer, unit integer, number text, refusal text, text text)
    WHERE r.seq > v_last;

  FOR v_month IN
    SELECT date_trunc('month', (timestamptz 'epoch' + at_ms * interval '1 millisecond') AT TIME ZONE 'UTC')::date
      FROM ingest_batch
    UNION SELECT date_trunc('month', day)::date FROM ingest_batch
    UNION SELECT date_trunc('month', (r->>'day')::date)::date FROM jsonb_array_elements(p_tickets) AS r
  LOOP
    PERFORM central.ensure_month(v_month);
  END LOOP;

  INSERT INTO central.events (branch_id, seq, at, utc_offset_s, day, kind, dispenser, key, printer, counter,
                              slot, service_s, from_counter, to_counter, unit, number, refusal, text,
                              received_at)
    SELECT p_branch, b.seq, timestamptz 'epoch' + b.at_ms * interval '1 millisecond', b.utc_offset_s, b.day,
           b.kind, b.dispenser, b.key, b.printer, b.counter, b.slot, b.service_s, b.from_counter,
           b.to_counter, b.unit, b.number, b.refusal, b.text, clock_timestamp()
      FROM ingest_batch b
    ON CONFLICT DO NOTHING;

  -- The journal's tickets as they are now. What a ticket learns (its first call, its finish, the end
  -- of its day uncalled) is set once and never taken back, so a stale copy (a batch read before a later
  -- one, delivered after it) leaves what the head office knows as it is.
  INSERT INTO central.tickets AS t (branch_id, day, issue_seq, key, number, issued_at, local_hour, counter,
                                    called_at, finished_at, closed_at, wait_ms, service_ms)
    SELECT p_branch, r.day, r.issue_seq, r.key, r.number,
           timestamptz 'epoch' + r.taken_ms * interval '1 millisecond', r.hour, r.first_counter,
           timestamptz 'epoch' + r.first_call_ms * interval '1 millisecond',
           timestamptz 'epoch' + r.finish_ms * interval '1 millisecond',
           timestamptz 'epoch' + r.closed_ms * interval '1 millisecond',
           r.first_call_ms - r.taken_ms,
           CASE WHEN r.first_call_ms IS NOT NULL THEN r.finish_ms - r.first_call_ms END
      FROM jsonb_to_recordset(p_tickets) AS r(
        issue_seq bigint, day date, hour smallint, key integer, number text, taken_ms bigint,
        first_call_ms bigint, first_counter integer, finish_ms bigint, closed_ms bigint)
    ON CONFLICT (branch_id, day, issue_seq) DO UPDATE
       SET counter = coalesce(t.counter, excluded.counter),
           called_at = coalesce(t.called_at, excluded.called_at),
           finished_at = coalesce(t.finished_at, excluded.finished_at),
           closed_at = coalesce(t.closed_at, excluded.closed_at),
           wait_ms = coalesce(t.wait_ms, excluded.wait_ms),
           service_ms = coalesce(t.service_ms, excluded.service_ms);

  -- A counter's day as the journal has it now: its open time only widens and its time serving only
  -- grows, so of two copies the wider and larger is the newer, whichever came last.
  INSERT INTO central.counter_days AS c (branch_id, day, counter, first_ms, last_end_ms, busy_ms)
    SELECT p_branch, r.day, r.counter, r.first_ms, r.last_end_ms, coalesce(r.busy_ms, 0)
      FROM jsonb_to_recordset(p_counters) AS r(day date, counter integer, first_ms bigint,
                                               last_end_ms bigint, busy_ms bigint)
     WHERE r.day IS NOT NULL AND r.counter IS NOT NULL AND r.first_ms IS NOT NULL
    ON CONFLICT (day, branch_id, counter) DO UPDATE
       SET first_ms = least(c.first_ms, excluded.first_ms),
           last_end_ms = greatest(c.last_end_ms, excluded.last_end_ms),
           busy_ms = greatest(c.busy_ms, excluded.busy_ms);

  -- The branch's last event (by seq, as the journal's reader takes it): where its tickets not yet called
  -- have waited until, for a day still under way.
  SELECT b.seq, b.at_ms INTO v_max, v_max_at FROM ingest_batch b ORDER BY b.seq DESC LIMIT 1;
  UPDATE central.branches
     SET last_seq = greatest(last_seq, coalesce(v_max, 0)),
         name = CASE WHEN coalesce(p_name, '') <> '' THEN p_name ELSE name END,
         last_event_at = coalesce(timestamptz 'epoch' + v_max_at * interval '1 millisecond', last_event_at),
         last_sent_at = p_sent_at,
         last_received_at = clock_timestamp()
   WHERE branch_id = p_branch
  RETURNING last_seq INTO v_last;
  RETURN v_last;
END $f$)"),
        QStringLiteral("DROP FUNCTION central.service_levels(date, date, text, text, integer, jsonb)"),
        // As in version 1, with the service bands (0-3, 3-6, 6-9, 9-12, 12-15 and 15+ minutes of the
        // tickets finished) and, by counter, the busy share: the time serving of the counters' open time
        // (from its first ask or call of a day to its last finish or transfer), summed over the days.
        QStringLiteral(R"(CREATE FUNCTION central.service_levels(p_from date, p_to date, p_by text,
                                       p_branch text DEFAULT NULL, p_target_s integer DEFAULT 600,
                                       p_targets jsonb DEFAULT '{}')
RETURNS TABLE (grp text, branch_name text, tickets bigint, called bigint, finished bigint,
               never_called bigint, wait_p50_s double precision, wait_p90_s double precision,
               wait_p95_s double precision, wait_max_s double precision,
               within_target_pct double precision, service_p50_s double precision,
               service_p90_s double precision, service_0_3_min bigint, service_3_6_min bigint,
               service_6_9_min bigint, service_9_12_min bigint, service_12_15_min bigint,
               service_15_plus_min bigint, busy_pct double precision)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
-- A month of every branch is a million tickets: sorted in memory, and not worth compiling for.
SET work_mem = '128MB' SET jit = off AS $f$
  WITH targets AS (
    SELECT k::integer AS key, 1000::bigint * v::integer AS target_ms FROM jsonb_each_text(p_targets) AS j(k, v)
  ), t AS (
    -- Grouped on a number (hour, key, counter, day) or on the branch's id, so that the sort that the
    -- percentiles need compares integers or bytes.
    SELECT CASE p_by WHEN 'day' THEN tk.day - date '2000-01-01'
                     WHEN 'hour' THEN tk.local_hour
                     WHEN 'key' THEN tk.key
                     WHEN 'counter' THEN tk.counter END AS gi,
           CASE WHEN p_by = 'branch' THEN tk.branch_id COLLATE "C" END AS gb,
           tk.wait_ms, tk.service_ms, tk.finished_at IS NOT NULL AS finished,
           tk.wait_ms <= coalesce(x.target_ms, 1000::bigint * p_target_s) AS within,
           tk.wait_ms IS NOT NULL
             OR coalesce(tk.closed_at, br.last_event_at) - tk.issued_at
                > coalesce(x.target_ms, 1000::bigint * p_target_s) * interval '1 millisecond' AS counted
      FROM central.tickets tk
      JOIN central.branches br ON br.branch_id = tk.branch_id
      LEFT JOIN targets x ON x.key = tk.key
     WHERE tk.day BETWEEN p_from AND p_to AND (p_branch IS NULL OR tk.branch_id = p_branch)
  ), a AS (
    SELECT gi, gb, GROUPING(gi, gb) AS is_total,
           count(*) AS tickets, count(wait_ms) AS called, count(*) FILTER (WHERE finished) AS finished,
           count(*) - count(wait_ms) AS never_called,
           percentile_disc(ARRAY[0.5, 0.9, 0.95]) WITHIN GROUP (ORDER BY wait_ms) AS wait_p,
           max(wait_ms) AS wait_max,
           100.0::double precision * count(*) FILTER (WHERE within)
             / nullif(count(*) FILTER (WHERE counted), 0) AS within_target_pct,
           percentile_disc(ARRAY[0.5, 0.9]) WITHIN GROUP (ORDER BY service_ms) AS service_p,
           -- The service bands of 3 minutes, the last one holding the rest.
           count(*) FILTER (WHERE service_ms < 180000) AS b0,
           count(*) FILTER (WHERE service_ms >= 180000 AND service_ms < 360000) AS b1,
           count(*) FILTER (WHERE service_ms >= 360000 AND service_ms < 540000) AS b2,
           count(*) FILTER (WHERE service_ms >= 540000 AND service_ms < 720000) AS b3,
           count(*) FILTER (WHERE service_ms >= 720000 AND service_ms < 900000) AS b4,
           count(*) FILTER (WHERE service_ms >= 900000) AS b5
      FROM t
     GROUP BY GROUPING SETS ((gi, gb), ())
  ), busy AS (
    -- A counter is open from its first ask or call of the day to its last finish or transfer.
    SELECT cd.counter AS gi, GROUPING(cd.counter) AS is_total, sum(cd.busy_ms) AS busy_ms,
           sum(greatest(coalesce(cd.last_end_ms, cd.first_ms) - cd.first_ms, 0)) AS open_ms
      FROM central.counter_days cd
     WHERE p_by = 'counter' AND cd.day BETWEEN p_from AND p_to
       AND (p_branch IS NULL OR cd.branch_id = p_branch)
     GROUP BY ROLLUP (cd.counter)
  ), r AS (
    SELECT coalesce(a.is_total, busy.is_total) AS is_total, coalesce(a.gi, busy.gi) AS gi, a.gb,
           a.tickets, a.called, a.finished, a.never_called, a.wait_p, a.wait_max, a.within_target_pct,
           a.service_p, a.b0, a.b1, a.b2, a.b3, a.b4, a.b5,
           100.0::double precision * busy.busy_ms::double precision
             / nullif(busy.open_ms, 0)::double precision AS busy_pct
      FROM (SELECT * FROM a WHERE a.is_total <> 0 OR a.gi IS NOT NULL OR a.gb IS NOT NULL) a
      FULL JOIN (SELECT * FROM busy WHERE busy.busy_ms IS NOT NULL) busy
        ON (busy.is_total <> 0) = (a.is_total <> 0) AND coalesce(busy.gi, -1) = coalesce(a.gi, -1)
  )
  SELECT CASE WHEN r.is_total <> 0 THEN 'total'
              WHEN p_by = 'branch' THEN r.gb
              WHEN p_by = 'day' THEN to_char(date '2000-01-01' + r.gi, 'YYYY-MM-DD')
              WHEN p_by = 'hour' THEN lpad(r.gi::text, 2, '0')
              ELSE r.gi::text END,
         CASE WHEN p_by = 'branch' AND r.is_total = 0 THEN b.name
              WHEN p_branch IS NOT NULL THEN (SELECT name FROM central.branches WHERE branch_id = p_branch)
         END,
         coalesce(r.tickets, 0), coalesce(r.called, 0), coalesce(r.finished, 0), coalesce(r.never_called, 0),
         r.wait_p[1] / 1000.0::double precision, r.wait_p[2] / 1000.0::double precision,
         r.wait_p[3] / 1000.0::double precision, r.wait_max / 1000.0::double precision,
         r.within_target_pct::double precision,
         r.service_p[1] / 1000.0::double precision, r.service_p[2] / 1000.0::double precision,
         coalesce(r.b0, 0), coalesce(r.b1, 0), coalesce(r.b2, 0), coalesce(r.b3, 0), coalesce(r.b4, 0),
         coalesce(r.b5, 0), r.busy_pct::double precision
    FROM r LEFT JOIN central.branches b ON p_by = 'branch' AND r.is_total = 0 AND b.branch_id = r.gb
   ORDER BY r.is_total, r.gi, r.gb
$f$)"),
        QStringLiteral("REVOKE ALL ON FUNCTION central.ingest(text, text, timestamptz, jsonb, jsonb, jsonb), "
                       "central.service_levels(date, date, text, text, integer, jsonb) FROM PUBLIC"),
        QStringLiteral(
            "GRANT EXECUTE ON FUNCTION central.ingest(text, text, timestamptz, jsonb, jsonb, jsonb) "
            "TO quvelcall_ingest"),
        QStringLiteral(
            "GRANT EXECUTE ON FUNCTION central.service_levels(date, date, text, text, integer, jsonb) "
            "TO quvelcall_report"),
        QStringLiteral("GRANT SELECT ON central.counter_days TO quvelcall_report"),
    };
}

// Runs one statement unprepared on db. On failure its error text goes to *error and false is
// returned; undoing the transaction is left to the caller.
bool exec(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// Returns the highest applied version. That is 0 when central.migrations does not exist yet, as on
// a fresh database or one whose first migration rolled back, and -1 with *error when a query
// fails.
int readVersion(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    // to_regclass gives NULL for a missing table rather than raising an error, so this check does
    // not abort the transaction it runs in.
    if (!q.exec(QStringLiteral("SELECT to_regclass('central.migrations') IS NOT NULL")) || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    if (!q.value(0).toBool())
        return 0;
    // coalesce covers a table that exists but holds no row yet.
    if (!q.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM central.migrations")) || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

} // namespace

namespace CentralSchema {

// Built once, on first use. Versions must be ascending and above 0, because migrate applies them
// in list order and latestVersion takes the last one.
const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> list{
        {1, "branches, events by month, tickets, ingest and service levels", version1()},
        {2, "counters' days, service bands and busy share", version2()},
    };
    return list;
}

int latestVersion()
{
    // The list is never empty, so back() always has an element.
    return migrations().back().version;
}

int version(QSqlDatabase& db, QString* error)
{
    // For callers that only read: -1 with *error on failure, 0 when there is no migrations table.
    return readVersion(db, error);
}

// Applies each missing version in its own transaction. A failure therefore keeps every version
// committed before it and leaves the failing one wholly undone.
bool migrate(QSqlDatabase& db, QString* error)
{
    int current = readVersion(db, error);
    // A failed read has already filled *error.
    if (current < 0)
        return false;
    // A newer program may have migrated further; migrations only add, so what this one uses is there.
    if (current >= latestVersion())
        return true;
    // Versions at or below the one read are skipped, and current follows each version as it
    // commits.
    for (const Migration& m : migrations()) {
        if (m.version <= current)
            continue;
        // Every version needs its own transaction, because the advisory lock and the rollback on
        // failure are scoped to it.
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        QString why;
        // The advisory lock waits for any other migrator and is released by this transaction's
        // commit or rollback. The schema and migrations table are created under the lock, so a
        // first run has a place to record itself. The && chain stops at the first failure, whose
        // text is left in why.
        bool ok =
            exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLock), &why) &&
            exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS central"), &why) &&
            exec(db,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS central.migrations (version integer PRIMARY "
                                "KEY, description text NOT NULL, applied_at timestamptz NOT NULL "
                                "DEFAULT now())"),
                 &why);
        // Another program may have run it while this one waited for the lock.
        const int now = ok ? readVersion(db, &why) : -1;
        // A failed second read counts as a failure of this version.
        ok = ok && now >= 0;
        // The statements run only if the version is still missing. Example: two programs both read
        // 0, the first takes the lock, applies 1 and commits; the second then reads 1 here, skips
        // the statements and commits an empty transaction.
        if (ok && now < m.version) {
            for (const QString& sql : m.statements) {
                // The first failing statement stops the loop with its message in why. PostgreSQL
                // runs DDL inside the transaction, so the rollback below also undoes the
                // statements that succeeded.
                if (!exec(db, sql, &why)) {
                    ok = false;
                    break;
                }
            }
            // The version is recorded in the same transaction, so the statements and their record
            // commit or disappear together.
            QSqlQuery q(db);
            ok = ok && q.prepare(QStringLiteral("INSERT INTO central.migrations (version, description) "
                                                "VALUES (?, ?)"));
            if (ok) {
                q.addBindValue(m.version);
                // Each version is inserted once, since the version column is the primary key.
                q.addBindValue(QString::fromUtf8(m.description));
                ok = q.exec();
                if (!ok)
                    why = q.lastError().text();
            }
        }
        // On any failure the transaction is rolled back. The message names the target version, the
        // version reached before this step and the database's reason.
        if (!ok) {
            db.rollback();
            *error = QStringLiteral("the central schema cannot be brought to version %1 (it is at %2): %3. "
                                    "The database's owner runs the migration: quvelcall-report "
                                    "--central CONN --migrate")
                         .arg(m.version)
                         .arg(current)
                         .arg(why.trimmed());
            return false;
        }
        // A failed commit returns false with the database's error, leaving current at the last
        // version that did commit.
        if (!db.commit()) {
            *error = db.lastError().text();
            return false;
        }
        // The next version is compared against this one, so an error message about a later step
        // reports this version as the one reached.
        current = m.version;
    }
    return true;
}

} // namespace CentralSchema
