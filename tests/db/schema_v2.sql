-- The schema as Kalvane applied it at version 2, kept as it stood so that
-- the tests can make a database that an upgrade starts from. Never applied
-- by the program.
-- Kalvane's factory record: one series of serial numbers shared by every
-- station of a factory, and one row per serial that was ever handed out.
-- The primary key of kalvane.devices is the promise: one serial, one device.
-- The database keeps it itself: stations read the tables, and change them
-- only through the functions below (SECURITY DEFINER), which never move a
-- series back or out of its prefix's range and write only the row of a
-- serial they have just reserved.
--
-- Apply as a role that may create schemas and roles (a DBA), with
--   psql -v ON_ERROR_STOP=1 -f kalvane.sql DATABASE
-- or `kalvane-station db init`. Applying it again changes nothing: every
-- object is made only when missing, the functions and rights are set anew.
-- A database of version 1 is upgraded in place, its rows kept; one where
-- two series share a prefix is refused whole, naming them. The functions
-- belong to the role that applies this file and run with its rights. The
-- stations log in as roles of their own that are members of
-- kalvane_station, e.g.
--   CREATE ROLE line3 LOGIN IN ROLE kalvane_station;
-- This file is schema version 2 (kalvane.schema_version).

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS kalvane;

CREATE TABLE IF NOT EXISTS kalvane.schema_version (
    version integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

-- A schema newer than this file is left as it is.
DO $$
DECLARE
    newest integer := (SELECT max(version) FROM kalvane.schema_version);
BEGIN
    IF newest > 2 THEN
        RAISE EXCEPTION 'the schema kalvane is version %, newer than this file (version 2)', newest
            USING ERRCODE = 'feature_not_supported';
    END IF;
END;
$$;

-- A series: the prefix of its serials and the number the next reservation
-- takes. Only kalvane.reserve and kalvane.move_series move next_number, and
-- only forward; the serials' own rows, not this counter, keep a serial from
-- being handed out twice.
CREATE TABLE IF NOT EXISTS kalvane.series (
    name text PRIMARY KEY,
    prefix text NOT NULL CONSTRAINT series_prefix_key UNIQUE,
    next_number bigint NOT NULL CHECK (next_number >= 0),
    created_at timestamptz NOT NULL DEFAULT now()
);

-- A prefix belongs to one series: two series with one prefix would form
-- the same serials, and so would a prefix and the same prefix followed by
-- digits ("J2" and "J20": J20 00041 is J2 000041). A database of version 1
-- may hold such series; they are named, grouped under the shorter prefix,
-- and nothing of this file is applied, until each has a prefix of its own.
-- (kalvane-station db check reads the clashes with the same rule.)
DO $$
DECLARE
    clashes text;
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_constraint
                   WHERE conrelid = 'kalvane.series'::regclass AND conname = 'series_prefix_key') THEN
        WITH pairs AS (
            SELECT a.prefix, a.name AS one, b.name AS other
            FROM kalvane.series a JOIN kalvane.series b
              ON b.name <> a.name AND starts_with(b.prefix, a.prefix)
                 AND substr(b.prefix, length(a.prefix) + 1) ~ '^[0-9]*$'),
        members AS (SELECT prefix, one AS name FROM pairs UNION SELECT prefix, other FROM pairs)
        SELECT string_agg(format('prefix "%s": series %s', prefix, names), '; ' ORDER BY prefix)
            INTO clashes
            FROM (SELECT prefix, string_agg(format('"%s"', name), ', ' ORDER BY name) AS names
                  FROM members GROUP BY prefix) AS shared;
        IF clashes IS NOT NULL THEN
            RAISE EXCEPTION 'a prefix belongs to more than one series (%): give each series a prefix of its own, then apply this file again', clashes
                USING ERRCODE = 'unique_violation';
        END IF;
        ALTER TABLE kalvane.series ADD CONSTRAINT series_prefix_key UNIQUE (prefix);
    END IF;
END;
$$;

-- A new or changed prefix that forms serials of another series (the same
-- prefix, or one of them the other followed by digits) is refused, naming
-- that series. The table is locked against other writers meanwhile, so
-- that two such series made at once cannot both pass.
CREATE OR REPLACE FUNCTION kalvane.series_prefix_alone() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    other text;
BEGIN
    LOCK TABLE kalvane.series IN SHARE ROW EXCLUSIVE MODE;
    SELECT s.name INTO other FROM kalvane.series s
     WHERE s.name <> NEW.name
       AND ((starts_with(NEW.prefix, s.prefix) AND substr(NEW.prefix, length(s.prefix) + 1) ~ '^[0-9]*$')
         OR (starts_with(s.prefix, NEW.prefix) AND substr(s.prefix, length(NEW.prefix) + 1) ~ '^[0-9]*$'))
     ORDER BY s.name LIMIT 1;
    IF other IS NOT NULL THEN
        RAISE EXCEPTION 'the prefix "%" forms serials of the series "%"', NEW.prefix, other
            USING ERRCODE = 'unique_violation';
    END IF;
    RETURN NEW;
END;
$$;
DROP TRIGGER IF EXISTS series_prefix_alone ON kalvane.series;
CREATE TRIGGER series_prefix_alone BEFORE INSERT OR UPDATE OF prefix ON kalvane.series
    FOR EACH ROW EXECUTE FUNCTION kalvane.series_prefix_alone();

-- A serial's life: reserved before its device is programmed, then
-- programmed or failed, never back. A failed programming uses its serial up.
CREATE TABLE IF NOT EXISTS kalvane.devices (
    serial text PRIMARY KEY,
    series text NOT NULL REFERENCES kalvane.series (name),
    state text NOT NULL CHECK (state IN ('reserved', 'programmed', 'failed')),
    station text NOT NULL,
    reserved_at timestamptz NOT NULL DEFAULT now(),
    programmed_at timestamptz,
    chip_id text,
    location text,
    CHECK ((state = 'programmed') = (programmed_at IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS devices_series_reserved_at ON kalvane.devices (series, reserved_at);

-- Only a reserved row changes, and only into programmed or failed; the
-- serial, its series, its station and its reservation time stay.
CREATE OR REPLACE FUNCTION kalvane.devices_keep_history() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF OLD.state <> 'reserved' THEN
        RAISE EXCEPTION 'serial % is already %', OLD.serial, OLD.state USING ERRCODE = 'check_violation';
    END IF;
    IF NEW.serial <> OLD.serial OR NEW.series <> OLD.series OR NEW.station <> OLD.station
       OR NEW.reserved_at <> OLD.reserved_at THEN
        RAISE EXCEPTION 'serial %: only its state and programming record may change', OLD.serial
            USING ERRCODE = 'check_violation';
    END IF;
    RETURN NEW;
END;
$$;
DROP TRIGGER IF EXISTS devices_keep_history ON kalvane.devices;
CREATE TRIGGER devices_keep_history BEFORE UPDATE ON kalvane.devices
    FOR EACH ROW EXECUTE FUNCTION kalvane.devices_keep_history();

-- The serial of `number` in a series of `prefix`: the number filled with
-- zeros on the left to 8 characters in all, uncut (longer when the number
-- has more digits than the prefix leaves room for).
CREATE OR REPLACE FUNCTION kalvane.filled_serial(prefix text, number bigint) RETURNS text
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp
RETURN prefix || CASE WHEN length(number::text) < 8 - length(prefix)
                      THEN lpad(number::text, 8 - length(prefix), '0') ELSE number::text END;

-- The end of a prefix's range: the first number whose serial no longer fits
-- in 8 characters. A series stands at most there (all its serials used).
CREATE OR REPLACE FUNCTION kalvane.range_end(prefix text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp
RETURN CASE WHEN length(prefix) < 8 THEN (10::numeric ^ (8 - length(prefix)))::bigint ELSE 0 END;

-- The counter of a serial (the text after the prefix) as the stations read
-- it: leading spaces, at most one sign, then decimal digits within the
-- 32-bit range, or "$", "x", "X", "0x" or "0X" and at most FFFFFFFF in
-- hexadecimal, taken as two's complement. NULL when the text does not read.
CREATE OR REPLACE FUNCTION kalvane.counter_value(counter text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    rest text := ltrim(counter, ' ');
    negative boolean := false;
    digits text;
    value bigint;
BEGIN
    IF left(rest, 1) IN ('+', '-') THEN
        negative := left(rest, 1) = '-';
        rest := substr(rest, 2);
    END IF;
    IF rest ~ '^(0[xX]|[$xX])' THEN
        digits := regexp_replace(rest, '^(0[xX]|[$xX])', '');
        IF digits !~ '^[0-9A-Fa-f]+$' THEN
            RETURN NULL;
        END IF;
        digits := ltrim(digits, '0');
        IF length(digits) > 8 THEN
            RETURN NULL;
        END IF;
        value := ('x' || lpad(digits, 16, '0'))::bit(64)::bigint;
        IF negative THEN
            value := (4294967296 - value) % 4294967296;
        END IF;
        RETURN CASE WHEN value >= 2147483648 THEN value - 4294967296 ELSE value END;
    END IF;
    IF rest !~ '^[0-9]+$' THEN
        RETURN NULL;
    END IF;
    digits := ltrim(rest, '0');
    IF length(digits) > 10 THEN
        RETURN NULL;
    END IF;
    value := coalesce(nullif(digits, '')::bigint, 0);
    IF negative THEN
        value := -value;
    END IF;
    IF value < -2147483648 OR value > 2147483647 THEN
        RETURN NULL;
    END IF;
    RETURN value;
END;
$$;

-- Reserves a serial of the series for the station, under the series' row
-- lock: the series' next one, or `asked_number`. The outcome:
--   reserved         the row is inserted as reserved; the series stands
--                    after the number unless it stood beyond it already
--   used             the serial has a row already (used_*: whose); nothing changed
--   backward         asked_number lies below the series' next one and
--                    backward_confirmed is not given; nothing changed
--   board_in_series  board_serial, the serial the board carries now, is
--                    one of this series below its next number, and this is
--                    not a rework of that very serial; nothing changed
--   unformable       the serial is not 8 characters of no control
--                    character (serial: the uncut text); nothing changed
--   no_series        there is no such series
-- locked_next is the series' next number as it stood under the lock. A
-- confirmed lower number reserves that one serial (when it has no row) and
-- leaves the series where it stands: no reservation moves a series back.
CREATE OR REPLACE FUNCTION kalvane.reserve(
    series_name text, station_name text, asked_number bigint DEFAULT NULL,
    backward_confirmed boolean DEFAULT false, board_serial text DEFAULT NULL, rework boolean DEFAULT false,
    OUT outcome text, OUT serial text, OUT number bigint, OUT locked_next bigint,
    OUT used_state text, OUT used_station text, OUT used_reserved_at text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET lock_timeout = '5s' AS $$
#variable_conflict use_variable
DECLARE
    series_prefix text;
BEGIN
    -- A station that hangs holding the series' row must not stop the line
    -- for long: the others give up after 5 s (lock_timeout).
    SELECT s.prefix, s.next_number INTO series_prefix, locked_next
        FROM kalvane.series AS s WHERE s.name = series_name FOR UPDATE;
    IF NOT FOUND THEN
        outcome := 'no_series';
        RETURN;
    END IF;
    number := coalesce(asked_number, locked_next);
    serial := kalvane.filled_serial(series_prefix, number);
    IF starts_with(board_serial, series_prefix)
       AND kalvane.counter_value(substr(board_serial, length(series_prefix) + 1)) < locked_next
       AND NOT (coalesce(rework, false) AND board_serial = serial) THEN
        outcome := 'board_in_series';
        RETURN;
    END IF;
    IF number < locked_next AND NOT coalesce(backward_confirmed, false) THEN
        outcome := 'backward';
        RETURN;
    END IF;
    IF number < 0 OR length(serial) > 8 OR serial ~ '[\x01-\x1f\x7f]' THEN
        outcome := 'unformable';
        RETURN;
    END IF;
    INSERT INTO kalvane.devices AS d (serial, series, state, station)
        VALUES (serial, series_name, 'reserved', station_name) ON CONFLICT DO NOTHING;
    IF NOT FOUND THEN
        SELECT d.state, d.station, d.reserved_at::text INTO used_state, used_station, used_reserved_at
            FROM kalvane.devices AS d WHERE d.serial = serial;
        outcome := 'used';
        RETURN;
    END IF;
    IF number >= locked_next THEN
        UPDATE kalvane.series AS s SET next_number = number + 1 WHERE s.name = series_name;
    END IF;
    outcome := 'reserved';
END;
$$;

-- Records the programming of a reserved serial. Gives the row's state
-- before the call: reserved (now programmed), programmed (a replay: the
-- row stays as it is), failed (refused: nothing changed), or NULL when the
-- serial has no row (nothing changed).
CREATE OR REPLACE FUNCTION kalvane.record_programmed(
    device_serial text, programmed_when timestamptz, device_chip_id text, device_location text)
RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    recorded text;
BEGIN
    SELECT d.state INTO recorded FROM kalvane.devices AS d WHERE d.serial = device_serial FOR UPDATE;
    IF recorded = 'reserved' THEN
        UPDATE kalvane.devices AS d
            SET state = 'programmed', programmed_at = programmed_when, chip_id = device_chip_id,
                location = device_location
            WHERE d.serial = device_serial;
    END IF;
    RETURN recorded;
END;
$$;

-- Records that programming a reserved serial failed: it is used up. Gives
-- the row's state before the call, as record_programmed does.
CREATE OR REPLACE FUNCTION kalvane.record_failed(device_serial text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    recorded text;
BEGIN
    SELECT d.state INTO recorded FROM kalvane.devices AS d WHERE d.serial = device_serial FOR UPDATE;
    IF recorded = 'reserved' THEN
        UPDATE kalvane.devices AS d SET state = 'failed' WHERE d.serial = device_serial;
    END IF;
    RETURN recorded;
END;
$$;

-- Moves the series forward to `to_number`: moved, backward (below its next
-- number: never), beyond_range (past the end of its prefix's range), or
-- no_series. Only moved changes anything.
CREATE OR REPLACE FUNCTION kalvane.move_series(series_name text, to_number bigint) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET lock_timeout = '5s' AS $$
DECLARE
    series_prefix text;
    current_next bigint;
BEGIN
    SELECT s.prefix, s.next_number INTO series_prefix, current_next
        FROM kalvane.series AS s WHERE s.name = series_name FOR UPDATE;
    IF NOT FOUND THEN
        RETURN 'no_series';
    END IF;
    IF to_number < current_next THEN
        RETURN 'backward';
    END IF;
    IF to_number > kalvane.range_end(series_prefix) THEN
        RETURN 'beyond_range';
    END IF;
    UPDATE kalvane.series AS s SET next_number = to_number WHERE s.name = series_name;
    RETURN 'moved';
END;
$$;

-- The stations' rights: read the tables, and call the four functions that
-- reserve, record and move a series on. No INSERT, UPDATE, DELETE,
-- TRUNCATE or DROP on any table.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'kalvane_station') THEN
        CREATE ROLE kalvane_station NOLOGIN;
    END IF;
END;
$$;
REVOKE ALL ON SCHEMA kalvane FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA kalvane FROM PUBLIC, kalvane_station;
REVOKE INSERT (serial, series, state, station),
       UPDATE (state, programmed_at, chip_id, location) ON kalvane.devices FROM kalvane_station;
REVOKE UPDATE (next_number) ON kalvane.series FROM kalvane_station;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA kalvane FROM PUBLIC, kalvane_station;
GRANT USAGE ON SCHEMA kalvane TO kalvane_station;
GRANT SELECT ON kalvane.schema_version, kalvane.series, kalvane.devices TO kalvane_station;
GRANT EXECUTE ON FUNCTION kalvane.reserve(text, text, bigint, boolean, text, boolean),
                          kalvane.record_programmed(text, timestamptz, text, text),
                          kalvane.record_failed(text),
                          kalvane.move_series(text, bigint) TO kalvane_station;

INSERT INTO kalvane.schema_version (version) VALUES (2) ON CONFLICT (version) DO NOTHING;

COMMIT;
