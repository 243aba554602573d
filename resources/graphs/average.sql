-- Средняя сумма одной покупки в каждом месяце периода, в основной валюте.
SELECT
  SUBSTR(O.CDATE, 6, 2) || '.' || SUBSTR(O.CDATE, 1, 4) AS RNAME,
  AVG(O.CVALUE * O.SCALE) / 10000.0 AS RVALUE
FROM OUTCOMINGS_V O
WHERE O.ARTICLE_TYPE = 2
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
GROUP BY SUBSTR(O.CDATE, 1, 7)
ORDER BY SUBSTR(O.CDATE, 1, 7)
