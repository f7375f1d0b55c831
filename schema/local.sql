-- The local store shared with the front-desk system (devodiv/devodiv.mdb under the front
-- folder). Names are the system's own. Dates are ISO text (YYYY-MM-DD, times HH:MM[:SS]).

-- Settings and exchange with the front system: one row, no key.
CREATE TABLE devodiv_kanri_TBL (
    com_port TEXT,
    patern TEXT,
    konkai_name TEXT,
    ruikei_name TEXT,
    keisu REAL,
    messege_1 TEXT,
    messege_2 TEXT,
    messege_3 TEXT,
    messege_4 TEXT,
    messege_5 TEXT,
    write_data1 TEXT,
    write_data2 TEXT,
    write_data3 TEXT,
    read_data1 TEXT,
    read_data2 TEXT,
    read_data3 TEXT
);

-- The installation's own member number and the stores' telephone numbers.
CREATE TABLE 管理テーブル (
    会員番号 TEXT,
    電話番号 TEXT
);

CREATE TABLE 他店舗マスタ (
    会員番号 TEXT PRIMARY KEY,
    会員名 TEXT
);

CREATE TABLE 顧客マスタ (
    顧客コード TEXT PRIMARY KEY,
    顧客名 TEXT,
    カナ名 TEXT,
    来店履歴1 TEXT,
    来店履歴2 TEXT,
    次回予定日 TEXT,
    会員期限 TEXT,
    担当技術者コード TEXT,
    最終技術者コード TEXT,
    買上ポイント INTEGER,
    買上ポイント_前回 INTEGER,
    レベル3 TEXT,
    その他1 TEXT
);

CREATE TABLE 会員区分マスタ (
    コード TEXT PRIMARY KEY,
    コード名 TEXT
);

CREATE TABLE 従業者マスタ (
    従業者コード TEXT PRIMARY KEY,
    従業者名 TEXT
);

-- A member may hold several reservations.
CREATE TABLE 予約テーブル (
    顧客コード TEXT,
    予約日 TEXT,
    予約時間 TEXT
);
