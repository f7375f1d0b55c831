-- The store databases of the front accounting system, as this program reads them. One
-- file holds the tables of every database; each table says where it lives. A stand-in
-- made from the whole file carries tables it does not need, which nothing reads.
-- Names are the system's own. Dates are ISO text (YYYY-MM-DD, times HH:MM[:SS]).

-- The store's management record: one row. Lives in the Access store database
-- (Ondrel.mdb / Ondrel.accdb in the front folder) and, for stores with a SQL Server of
-- their own, in its database (ondrelSQL, or the name in 店舗切替FLG).
CREATE TABLE 管理テーブル (
    会員番号 TEXT,      -- the store's member number, 10 characters
    電話番号 TEXT,
    店舗切替FLG TEXT,   -- database name on the store's server, for the stores that switch it
    緊急停止 TEXT       -- "1" stops the web route for the store
);

-- Per-store switches and settings ("00004" server address, "90507" web reservations).
-- Lives in the Access store database.
CREATE TABLE 変数テーブル (
    会員番号 TEXT,
    コード TEXT,        -- five digits
    変数 TEXT
);

-- Reservations of the customers of all stores hosted on one web server. Lives in the web
-- store database (the DB名 found for the store).
CREATE TABLE 予約テーブル (
    顧客コード TEXT,
    予約日 TEXT,
    予約時間 TEXT,
    店舗コード TEXT     -- the store's member number
);

-- The route to each store's web database. Lives in the web authentication database (認証).
CREATE TABLE T_DB管理 (
    店舗コード TEXT,    -- the store's member number
    サーバID INTEGER,
    DB名 TEXT
);

-- Lives in the web authentication database (認証).
CREATE TABLE T_サーバ管理 (
    サーバID INTEGER,
    サーバ名 TEXT       -- network address of the web SQL Server
);
