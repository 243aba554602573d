-- Расходы каждого дня периода в основной валюте (дни без расходов не показаны).
SELECT
  SUBSTR(O.CDATE, 9, 2) || '.' || SUBSTR(O.CDATE, 6, 2) || '.' || SUBSTR(O.CDATE, 1, 4) AS RNAME,
  SUM(O.CVALUE * O.SCALE) / 10000.0 AS RVALUE
FROM OUTCOMINGS_V O
WHERE O.ARTICLE_TYPE = 2
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
GROUP BY SUBSTR(O.CDATE, 1, 10)
ORDER BY SUBSTR(O.CDATE, 1, 10)
