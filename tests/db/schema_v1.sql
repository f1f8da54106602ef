-- The schema as Kalvane applied it at version 1, kept as it stood so that
-- the tests can make a database that an upgrade starts from. Never applied
-- by the program.
-- Kalvane's factory record: one series of serial numbers shared by every
-- station of a factory, and one row per serial that was ever handed out.
-- The primary key of kalvane.devices is the promise: one serial, one device.
--
-- Apply as a role that may create schemas and roles (a DBA), with
--   psql -v ON_ERROR_STOP=1 -f kalvane.sql DATABASE
-- or `kalvane-station db init`. Applying it again changes nothing: every
-- object is made only when missing, the rights are set anew. The stations
-- log in as roles of their own that are members of kalvane_station, e.g.
--   CREATE ROLE line3 LOGIN IN ROLE kalvane_station;
-- This file is schema version 1 (kalvane.schema_version).

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS kalvane;

CREATE TABLE IF NOT EXISTS kalvane.schema_version (
    version integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

-- A series: the prefix of its serials and the number the next reservation
-- takes. Stations move next_number; the serials' own rows, not this
-- counter, keep a serial from being handed out twice.
CREATE TABLE IF NOT EXISTS kalvane.series (
    name text PRIMARY KEY,
    prefix text NOT NULL,
    next_number bigint NOT NULL CHECK (next_number >= 0),
    created_at timestamptz NOT NULL DEFAULT now()
);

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
LANGUAGE plpgsql AS $$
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

-- The stations' rights: read and move a series' counter, reserve a serial,
-- record its outcome. No DELETE, TRUNCATE, DROP or new series, and no
-- UPDATE of a serial.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kalvane_station') THEN
        CREATE ROLE kalvane_station NOLOGIN;
    END IF;
END;
$$;
REVOKE ALL ON SCHEMA kalvane FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA kalvane FROM PUBLIC, kalvane_station;
REVOKE ALL ON FUNCTION kalvane.devices_keep_history() FROM PUBLIC;
GRANT USAGE ON SCHEMA kalvane TO kalvane_station;
GRANT SELECT ON kalvane.schema_version TO kalvane_station;
GRANT SELECT, UPDATE (next_number) ON kalvane.series TO kalvane_station;
GRANT SELECT, INSERT (serial, series, state, station),
      UPDATE (state, programmed_at, chip_id, location) ON kalvane.devices TO kalvane_station;

INSERT INTO kalvane.schema_version (version) VALUES (1) ON CONFLICT (version) DO NOTHING;

COMMIT;
