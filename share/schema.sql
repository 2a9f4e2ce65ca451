-- The shared store of one family's or one school's machines, schema 1.
-- Run by `nightfold-share init` as the store's owner, in one transaction;
-- every statement may run again over an existing schema.

CREATE SCHEMA IF NOT EXISTS nightfold;
REVOKE ALL ON SCHEMA nightfold FROM PUBLIC;

CREATE TABLE IF NOT EXISTS nightfold.meta (
    key   text PRIMARY KEY,
    value text NOT NULL
);

-- One row per machine; its login role is how the store knows who reports.
CREATE TABLE IF NOT EXISTS nightfold.machines (
    name text PRIMARY KEY CHECK (name ~ '^[A-Za-z0-9][A-Za-z0-9_.-]{0,40}$'),
    role name NOT NULL UNIQUE,
    added_at timestamptz NOT NULL DEFAULT now()
);

-- A grow-only count per (user, day, machine): a user's day is the sum.
CREATE TABLE IF NOT EXISTS nightfold.minutes (
    user_name   text NOT NULL,
    day         date NOT NULL,
    machine     text NOT NULL REFERENCES nightfold.machines (name) ON DELETE CASCADE,
    minutes     integer NOT NULL CHECK (minutes BETWEEN 0 AND 1440),
    reported_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (user_name, day, machine)
);

-- The rules and preferences, written whole by an administrator.
CREATE TABLE IF NOT EXISTS nightfold.rules (
    id         integer PRIMARY KEY CHECK (id = 1),
    revision   bigint NOT NULL,
    body       bytea NOT NULL,
    written_at timestamptz,
    written_by text
);
INSERT INTO nightfold.rules (id, revision, body) VALUES (1, 0, '') ON CONFLICT (id) DO NOTHING;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'nightfold_machine') THEN
        CREATE ROLE nightfold_machine NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'nightfold_admin') THEN
        CREATE ROLE nightfold_admin NOLOGIN;
    END IF;
END $$;

-- The store's day: the server's date, or the fixed day a demonstration lab sets.
CREATE OR REPLACE FUNCTION nightfold.server_day() RETURNS date
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT value::date FROM nightfold.meta WHERE key = 'fixed_day'), current_date)
$$;

-- A machine's one write: its own counts for one day (today or yesterday of the
-- store's day, a day either way for time zones) and the day before, each only
-- raised. Answers the other machines' counts of these users that day.
CREATE OR REPLACE FUNCTION nightfold.report(p_day date, p_users text[], p_today integer[], p_yesterday integer[])
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    me    text;
    store date := nightfold.server_day();
    n     integer := coalesce(array_length(p_users, 1), 0);
    i     integer;
    d     date;
    m     integer;
BEGIN
    SELECT name INTO me FROM nightfold.machines WHERE role = session_user;
    IF me IS NULL THEN
        RAISE EXCEPTION 'role % is not a machine of this store', session_user USING ERRCODE = '42501';
    END IF;
    IF p_day IS NULL OR p_day < store - 1 OR p_day > store + 1 THEN
        RAISE EXCEPTION 'day % is not today or yesterday', p_day USING ERRCODE = '22008';
    END IF;
    IF coalesce(array_length(p_today, 1), 0) <> n OR coalesce(array_length(p_yesterday, 1), 0) <> n THEN
        RAISE EXCEPTION 'one count per user' USING ERRCODE = '22023';
    END IF;
    FOR i IN 1 .. n LOOP
        FOREACH d IN ARRAY ARRAY[p_day, p_day - 1] LOOP
            m := CASE WHEN d = p_day THEN p_today[i] ELSE p_yesterday[i] END;
            CONTINUE WHEN m IS NULL OR (m = 0 AND d <> p_day);
            IF p_users[i] IS NULL OR m < 0 OR m > 1440 THEN
                RAISE EXCEPTION 'a count of % minutes is not a day''s', m USING ERRCODE = '22003';
            END IF;
            INSERT INTO nightfold.minutes AS old (user_name, day, machine, minutes)
            VALUES (p_users[i], d, me, m)
            ON CONFLICT (user_name, day, machine)
            DO UPDATE SET minutes = excluded.minutes, reported_at = now() WHERE excluded.minutes > old.minutes;
        END LOOP;
    END LOOP;
    RETURN coalesce((
        SELECT jsonb_object_agg(u.user_name, u.machines)
        FROM (SELECT user_name, jsonb_object_agg(machine, minutes) AS machines
              FROM nightfold.minutes
              WHERE day = p_day AND user_name = ANY (p_users) AND machine <> me
              GROUP BY user_name) u), '{}'::jsonb);
END $$;

-- An administrator's one write of the rules. The revision also follows the
-- clock, so a store restored from an older backup never hands out a number
-- the machines have already taken.
CREATE OR REPLACE FUNCTION nightfold.write_rules(p_body bytea) RETURNS bigint
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    UPDATE nightfold.rules
    SET revision = greatest(revision + 1, (extract(epoch FROM clock_timestamp()) * 1000)::bigint),
        body = p_body, written_at = now(), written_by = session_user
    WHERE id = 1
    RETURNING revision
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA nightfold FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA nightfold FROM PUBLIC;
GRANT USAGE ON SCHEMA nightfold TO nightfold_machine, nightfold_admin;
GRANT SELECT ON nightfold.rules, nightfold.meta TO nightfold_machine;
GRANT EXECUTE ON FUNCTION nightfold.report(date, text[], integer[], integer[]) TO nightfold_machine;
GRANT SELECT ON nightfold.rules, nightfold.meta, nightfold.machines, nightfold.minutes TO nightfold_admin;
GRANT EXECUTE ON FUNCTION nightfold.write_rules(bytea) TO nightfold_admin;
GRANT EXECUTE ON FUNCTION nightfold.server_day() TO nightfold_admin, nightfold_machine;

INSERT INTO nightfold.meta (key, value) VALUES ('schema_version', '1')
ON CONFLICT (key) DO UPDATE SET value = excluded.value;
