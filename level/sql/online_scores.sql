-- The database of the game's online high-score table, and the account the
-- game connects with. Run it as a server administrator, with the account's
-- password in @drovek_password first (the script refuses to run without
-- one; the game's settings take at most 19 characters), for example in the
-- `mariadb` client:
--
--   SET @drovek_password = 'your own password';
--   SOURCE level/sql/online_scores.sql;
--
-- Running it again keeps the tables and their rows and sets the password
-- anew. The game's settings file (online.cfg) then names this server, the
-- user drovek, that password and the database drovek.

-- Without a password nothing is made (the account statements below refuse
-- an empty one as well).
EXECUTE IMMEDIATE IF(NULLIF(@drovek_password, '') IS NULL,
    'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''Set @drovek_password first''', 'DO 0');

CREATE DATABASE IF NOT EXISTS drovek;

-- The scores. The game reads the ten best (highest score first) and adds
-- rows; names are up to six bytes of any value, so they are kept as bytes.
CREATE TABLE IF NOT EXISTS drovek.high (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
    name VARBINARY(6) NOT NULL DEFAULT '',
    score INT UNSIGNED NOT NULL,
    level TINYINT UNSIGNED NOT NULL DEFAULT 1,
    KEY score (score)
);

-- The message shown by the scrolling texts: the first column of one row.
CREATE TABLE IF NOT EXISTS drovek.scroll (
    message TEXT NOT NULL
);

-- The web page opened when the game ends: an http:// or https:// address
-- of at most 111 characters, in the first column of one row.
CREATE TABLE IF NOT EXISTS drovek.website (
    address VARCHAR(111) NOT NULL
);

-- The game's account: it can read the three tables and add scores, and
-- nothing else.
SET @drovek_password_literal = QUOTE(NULLIF(@drovek_password, ''));
EXECUTE IMMEDIATE CONCAT('CREATE USER IF NOT EXISTS drovek@''%'' IDENTIFIED BY ', @drovek_password_literal);
EXECUTE IMMEDIATE CONCAT('ALTER USER drovek@''%'' IDENTIFIED BY ', @drovek_password_literal);
SET @drovek_password_literal = NULL;
GRANT SELECT, INSERT ON drovek.high TO drovek@'%';
GRANT SELECT ON drovek.scroll TO drovek@'%';
GRANT SELECT ON drovek.website TO drovek@'%';
