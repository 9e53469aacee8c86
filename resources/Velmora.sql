CREATE TABLE servers (
  servername TEXT,
  sectionname TEXT,
  ip TEXT,
  port INTEGER,
  sectiondes TEXT,
  serverdes TEXT
);
