-- Дерево статей с собственными суммами и суммами вложенных статей в основной валюте и долей
-- от общей суммы. REP_ARTICLES программа заполняет перед каждым отчетом за выбранный период.
SELECT
  R.LIST_ORDER AS LIST_ORDER,
  R.ALEVEL AS ALEVEL,
  (R.ALEVEL - 1) * 16 AS INDENT,
  R.ALEVEL = 1 AS IS_ROOT,
  A.TITLE AS TITLE,
  R.CVALUE AS CVALUE,
  R.SUB_VALUE AS SUB_VALUE,
  IFNULL(R.CVALUE, 0) + IFNULL(R.SUB_VALUE, 0) AS TOTAL,
  100.0 * (IFNULL(R.CVALUE, 0) + IFNULL(R.SUB_VALUE, 0)) /
    (SELECT SUM(IFNULL(S.CVALUE, 0)) FROM REP_ARTICLES S JOIN ARTICLES SA ON SA.ID = S.ID WHERE SA.OP_TYPE = 1)
    AS SHARE
FROM REP_ARTICLES R
  JOIN ARTICLES A ON A.ID = R.ID
WHERE A.OP_TYPE = 1
ORDER BY R.LIST_ORDER
