-- Доходы (вверх) и расходы (вниз) каждого месяца периода в основной валюте, без переводов и обменов.
-- RSERIES делит столбцы на два ряда.
SELECT RNAME, RSERIES, RVALUE FROM (
  SELECT SUBSTR(I.CDATE, 1, 7) AS MONTH,
    SUBSTR(I.CDATE, 6, 2) || '.' || SUBSTR(I.CDATE, 1, 4) AS RNAME,
    'Доходы' AS RSERIES,
    SUM(I.CVALUE * I.SCALE) / 10000.0 AS RVALUE
  FROM INCOMINGS_V I
  WHERE I.ARTICLE_TYPE = 1 AND I.CDATE BETWEEN :MinDate AND :MaxDate AND (I.USER_ID = :UserId OR :IsAdmin)
  GROUP BY MONTH
  UNION ALL
  SELECT SUBSTR(O.CDATE, 1, 7),
    SUBSTR(O.CDATE, 6, 2) || '.' || SUBSTR(O.CDATE, 1, 4),
    'Расходы',
    -SUM(O.CVALUE * O.SCALE) / 10000.0
  FROM OUTCOMINGS_V O
  WHERE O.ARTICLE_TYPE = 2 AND O.CDATE BETWEEN :MinDate AND :MaxDate AND (O.USER_ID = :UserId OR :IsAdmin)
  GROUP BY 1
)
ORDER BY MONTH, RSERIES
