-- A member as the front system would have prepared a card write for her: the settings
-- row with the three track records, and the customer, staff, store and class rows the
-- card lines are built from. The demo sets com_port and patern afterwards.

INSERT INTO devodiv_kanri_TBL (konkai_name, ruikei_name, keisu, messege_1, messege_2, messege_3,
                               messege_4, messege_5, write_data1, write_data2, write_data3)
VALUES ('今回ポイント', '累計ポイント', 0,
        'いつもご来店ありがとうございます', '次回ご来店時 10%オフ', 'ポイント2倍キャンペーン中',
        'カット・カラー', '2026年12月末まで',
        '山田　花子',
        -- track 2: mark, store 0000123456, customer 00012345, visits 0012, class 01,
        -- joined 2023-04-01, expires 2027-03-31, next visit 2027-01-20
        ';0000123456000123450012012023040120270331202701200000000000000000000',
        -- track 3: cumulative points 00012345, this visit 000120
        '000123450001200000000000000000000000000000000000000000000000000000000');

INSERT INTO 管理テーブル (会員番号, 電話番号) VALUES ('0000123456', '03-1234-5678');
INSERT INTO 他店舗マスタ (会員番号, 会員名) VALUES ('0000123456', 'デヴォディブ銀座店');
INSERT INTO 会員区分マスタ (コード, コード名) VALUES ('01', 'ゴールド会員');
INSERT INTO 従業者マスタ (従業者コード, 従業者名) VALUES ('S01', '佐藤 美咲');
INSERT INTO 顧客マスタ (顧客コード, 顧客名, カナ名, 来店履歴1, 来店履歴2, 次回予定日, 会員期限,
                        担当技術者コード, 最終技術者コード, 買上ポイント, 買上ポイント_前回,
                        レベル3, その他1)
VALUES ('00012345', '山田　花子', 'ヤマダ ハナコ', '2026-12-01', '2026-11-02', '2027-01-20',
        '2027-03-31', 'S01', 'S01', 12345, 120, 'A', '前髪短め');
